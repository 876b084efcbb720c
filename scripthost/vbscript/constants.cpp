// The vb* constants. Numbers that fit 16 bits are Integers, as the literals
// they stand for would be.
#include "scripthost/vbscript/builtin.h"

namespace wdl::vbs {

namespace {

template <int32_t N> Value Num() {
    // The range test is on the template argument, so each instantiation always returns one fixed
    // type. Num<32767> gives an Integer, while Num<65535> for vbYellow gives a Long.
    if (N >= -32768 && N <= 32767) return Value(int16_t(N));
    return Value(int32_t(N));
}

Value CrLf() {
    return Value("\r\n");
}
Value Cr() {
    return Value("\r");
}
Value Lf() {
    return Value("\n");
}
Value Tab() {
    return Value("\t");
}
Value NullString() {
    return Value("");
}
Value NullChar() {
    // The string is built with an explicit length of one, so it really holds the zero byte.
    return Value(std::string(1, '\0'));
}
Value FormFeed() {
    return Value("\f");
}
Value VerticalTab() {
    return Value("\v");
}

// Each entry maps a name to a function, so every lookup builds a fresh Value. vbObjectError is
// negative once cast and lies outside 16 bits, so it is a Long. vbUseDefault's -2 is the default
// that TriState uses for the Format functions. The colours share RGB's layout: vbRed is 255 in the
// low byte, and vbBlue is 255 << 16 = 16711680.
const ConstantDef kConstants[] = {
    {"vbCrLf", CrLf},
    {"vbNewLine", CrLf},
    {"vbCr", Cr},
    {"vbLf", Lf},
    {"vbTab", Tab},
    {"vbNullString", NullString},
    {"vbNullChar", NullChar},
    {"vbFormFeed", FormFeed},
    {"vbVerticalTab", VerticalTab},
    {"vbObjectError", Num<int32_t(0x80040000)>},
    {"vbBinaryCompare", Num<0>},
    {"vbTextCompare", Num<1>},
    {"vbDatabaseCompare", Num<2>},
    {"vbUseSystemDayOfWeek", Num<0>},
    {"vbSunday", Num<1>},
    {"vbMonday", Num<2>},
    {"vbTuesday", Num<3>},
    {"vbWednesday", Num<4>},
    {"vbThursday", Num<5>},
    {"vbFriday", Num<6>},
    {"vbSaturday", Num<7>},
    {"vbUseSystem", Num<0>},
    {"vbFirstJan1", Num<1>},
    {"vbFirstFourDays", Num<2>},
    {"vbFirstFullWeek", Num<3>},
    {"vbGeneralDate", Num<0>},
    {"vbLongDate", Num<1>},
    {"vbShortDate", Num<2>},
    {"vbLongTime", Num<3>},
    {"vbShortTime", Num<4>},
    {"vbTrue", Num<-1>},
    {"vbFalse", Num<0>},
    {"vbUseDefault", Num<-2>},
    {"vbEmpty", Num<0>},
    {"vbNull", Num<1>},
    {"vbInteger", Num<2>},
    {"vbLong", Num<3>},
    {"vbSingle", Num<4>},
    {"vbDouble", Num<5>},
    {"vbCurrency", Num<6>},
    {"vbDate", Num<7>},
    {"vbString", Num<8>},
    {"vbObject", Num<9>},
    {"vbError", Num<10>},
    {"vbBoolean", Num<11>},
    {"vbVariant", Num<12>},
    {"vbDataObject", Num<13>},
    {"vbDecimal", Num<14>},
    {"vbByte", Num<17>},
    {"vbArray", Num<8192>},
    {"vbOKOnly", Num<0>},
    {"vbOKCancel", Num<1>},
    {"vbAbortRetryIgnore", Num<2>},
    {"vbYesNoCancel", Num<3>},
    {"vbYesNo", Num<4>},
    {"vbRetryCancel", Num<5>},
    {"vbCritical", Num<16>},
    {"vbQuestion", Num<32>},
    {"vbExclamation", Num<48>},
    {"vbInformation", Num<64>},
    {"vbDefaultButton1", Num<0>},
    {"vbDefaultButton2", Num<256>},
    {"vbDefaultButton3", Num<512>},
    {"vbDefaultButton4", Num<768>},
    {"vbApplicationModal", Num<0>},
    {"vbSystemModal", Num<4096>},
    {"vbMsgBoxHelpButton", Num<16384>},
    {"vbMsgBoxSetForeground", Num<65536>},
    {"vbMsgBoxRight", Num<524288>},
    {"vbMsgBoxRtlReading", Num<1048576>},
    {"vbOK", Num<1>},
    {"vbCancel", Num<2>},
    {"vbAbort", Num<3>},
    {"vbRetry", Num<4>},
    {"vbIgnore", Num<5>},
    {"vbYes", Num<6>},
    {"vbNo", Num<7>},
    {"vbBlack", Num<0>},
    {"vbRed", Num<255>},
    {"vbGreen", Num<65280>},
    {"vbYellow", Num<65535>},
    {"vbBlue", Num<16711680>},
    {"vbMagenta", Num<16711935>},
    {"vbCyan", Num<16776960>},
    {"vbWhite", Num<16777215>},
};

} // namespace

// The span refers to the static table, so it stays valid for the program's life.
std::span<const ConstantDef> Constants() {
    return kConstants;
}

} // namespace wdl::vbs
