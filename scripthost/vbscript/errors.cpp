// The standard texts of VBScript's run-time and compilation errors, and the
// mapping of dispatch failures onto them.
#include "scripthost/vbscript/operators.h"

#include <algorithm>
#include <iterator>

namespace wdl::vbs {

using namespace automation;

namespace {

// One error number with its standard text; kErrors must stay in ascending number order for
// ErrorText's binary search.
struct ErrorEntry {
    int32_t number;
    const char* text;
};

// Sorted by number.
constexpr ErrorEntry kErrors[] = {
    {5, "Invalid procedure call or argument"},
    {6, "Overflow"},
    {7, "Out of memory"},
    {9, "Subscript out of range"},
    {10, "This array is fixed or temporarily locked"},
    {11, "Division by zero"},
    {13, "Type mismatch"},
    {14, "Out of string space"},
    {17, "Can't perform requested operation"},
    {28, "Out of stack space"},
    {35, "Sub or Function not defined"},
    {48, "Error in loading DLL"},
    {51, "Internal error"},
    {52, "Bad file name or number"},
    {53, "File not found"},
    {54, "Bad file mode"},
    {55, "File already open"},
    {57, "Device I/O error"},
    {58, "File already exists"},
    {61, "Disk full"},
    {62, "Input past end of file"},
    {67, "Too many files"},
    {68, "Device unavailable"},
    {70, "Permission denied"},
    {71, "Disk not ready"},
    {74, "Can't rename with different drive"},
    {75, "Path/File access error"},
    {76, "Path not found"},
    {91, "Object variable not set"},
    {92, "For loop not initialized"},
    {94, "Invalid use of Null"},
    {322, "Can't create necessary temporary file"},
    {424, "Object required"},
    {429, "ActiveX component can't create object"},
    {430, "Class doesn't support Automation"},
    {432, "File name or class name not found during Automation operation"},
    {438, "Object doesn't support this property or method"},
    {440, "Automation error"},
    {445, "Object doesn't support this action"},
    {446, "Object doesn't support named arguments"},
    {447, "Object doesn't support current locale setting"},
    {448, "Named argument not found"},
    {449, "Argument not optional"},
    {450, "Wrong number of arguments or invalid property assignment"},
    {451, "Object not a collection"},
    {453, "Specified DLL function not found"},
    {457, "This key is already associated with an element of this collection"},
    {458, "Variable uses an Automation type not supported in VBScript"},
    {462, "The remote server machine does not exist or is unavailable"},
    {500, "Variable is undefined"},
    {501, "Illegal assignment"},
    {502, "Object not safe for scripting"},
    {503, "Object not safe for initializing"},
    {504, "Object not safe for creating"},
    {505, "Invalid or unqualified reference"},
    {506, "Class not defined"},
    {507, "An exception occurred"},
    {1001, "Out of memory"},
    {1002, "Syntax error"},
    {1003, "Expected ':'"},
    {1005, "Expected '('"},
    {1006, "Expected ')'"},
    {1007, "Expected ']'"},
    {1010, "Expected identifier"},
    {1011, "Expected '='"},
    {1012, "Expected 'If'"},
    {1013, "Expected 'To'"},
    {1014, "Expected 'End'"},
    {1015, "Expected 'Function'"},
    {1016, "Expected 'Sub'"},
    {1017, "Expected 'Then'"},
    {1018, "Expected 'Wend'"},
    {1019, "Expected 'Loop'"},
    {1020, "Expected 'Next'"},
    {1021, "Expected 'Case'"},
    {1022, "Expected 'Select'"},
    {1023, "Expected expression"},
    {1024, "Expected statement"},
    {1025, "Expected end of statement"},
    {1026, "Expected integer constant"},
    {1027, "Expected 'While' or 'Until'"},
    {1028, "Expected 'While', 'Until' or end of statement"},
    {1029, "Expected 'With'"},
    {1030, "Identifier too long"},
    {1031, "Invalid number"},
    {1032, "Invalid character"},
    {1033, "Unterminated string constant"},
    {1034, "Unterminated comment"},
    {1037, "Invalid use of 'Me' keyword"},
    {1038, "'loop' without 'do'"},
    {1039, "Invalid 'exit' statement"},
    {1040, "Invalid 'for' loop control variable"},
    {1041, "Name redefined"},
    {1042, "Must be first statement on the line"},
    {1043, "Cannot assign to non-ByVal argument"},
    {1044, "Cannot use parentheses when calling a Sub"},
    {1045, "Expected literal constant"},
    {1046, "Expected 'In'"},
    {1047, "Expected 'Class'"},
    {1048, "Must be defined inside a Class"},
    {1049, "Expected Let or Set or Get in property declaration"},
    {1050, "Expected 'Property'"},
    {1051, "Number of arguments must be consistent across the property's declarations"},
    {1052, "Cannot have multiple default property/method in a Class"},
    {1053, "Class initialize or terminate do not have arguments"},
    {1054, "Property set or let must have at least one argument"},
    {1055, "Unexpected 'Next'"},
    {1056, "'Default' can be specified only on 'Property' or 'Function' or 'Sub'"},
    {1057, "A 'Default' member must also be 'Public'"},
    {1058, "'Default' can only be given on Property Get"},
    {5016, "Regular expression object expected"},
    {5017, "Syntax error in regular expression"},
    {5018, "Unexpected quantifier"},
    {5019, "Expected ']' in regular expression"},
    {5020, "Expected ')' in regular expression"},
    {5021, "Invalid range in character set"},
    {32811, "Element not found"},
};

} // namespace

const char* ErrorText(int32_t number) {
    // Binary search over the ascending table: ErrorText(13) lands on 13 and returns "Type
    // mismatch", while ErrorText(12) lands on 13, the numbers differ, and the fallback text is
    // returned.
    auto it = std::lower_bound(std::begin(kErrors), std::end(kErrors), number,
                               [](const ErrorEntry& e, int32_t n) { return e.number < n; });
    if (it != std::end(kErrors) && it->number == number) return it->text;
    // Numbers absent from the table, including every negative number, get this text.
    return "Unknown runtime error";
}

void Raise(int32_t number, std::string description) {
    // The source is always left empty here; an empty description is what Invoke paths and
    // ErrObject replace with ErrorText.
    throw ScriptError{number, std::move(description), {}};
}

int32_t ErrorNumberFromHresult(HRESULT hr) {
    // The HRESULT is reinterpreted as unsigned so the facility mask compares as intended.
    uint32_t u = uint32_t(hr);
    // Codes whose high 16 bits are 0x800A carry the language's error number in their low 16 bits,
    // e.g. 0x800A000D becomes 13.
    if ((u & 0xFFFF0000u) == 0x800A0000u) return int32_t(u & 0xFFFF);
    // Well-known dispatch and COM failures map onto the nearest run-time error number.
    switch (hr) {
    case DISP_E_MEMBERNOTFOUND:
    case DISP_E_UNKNOWNNAME:
        return 438;
    case DISP_E_TYPEMISMATCH:
        return 13;
    case DISP_E_OVERFLOW:
        return 6;
    case DISP_E_BADINDEX:
        return 9;
    case DISP_E_BADPARAMCOUNT:
        return 450;
    case DISP_E_PARAMNOTOPTIONAL:
        return 449;
    case E_INVALIDARG:
        return 5;
    case E_OUTOFMEMORY:
        return 7;
    case E_NOTIMPL:
        return 445;
    case REGDB_E_CLASSNOTREG:
    case CLASS_E_CLASSNOTAVAILABLE:
        return 429;
    case E_NOINTERFACE:
        return 430; // Class doesn't support Automation
    case DISP_E_PARAMNOTFOUND:
        return 448;
    default:
        break;
    }
    // The rest of the automation and object-creation failures Windows'
    // script engines turn into the language's numbers. System error codes
    // (0x8007xxxx) stay as they are, as there.
    static const struct {
        // The exact HRESULT to match, compared against the unsigned form u.
        uint32_t hr;
        // The language error number reported for that HRESULT.
        int32_t number;
    } kMapped[] = {
        {0x80020007, 446}, // DISP_E_NONAMEDARGS
        {0x80020008, 458}, // DISP_E_BADVARTYPE
        {0x8002000C, 447}, // DISP_E_UNKNOWNLCID
        {0x8002000D, 10},  // DISP_E_ARRAYISLOCKED
        {0x80020011, 451}, // DISP_E_NOTACOLLECTION
        {0x80020012, 11},  // DISP_E_DIVBYZERO
        {0x800401E3, 429}, // MK_E_UNAVAILABLE
        {0x800401E4, 432}, // MK_E_SYNTAX
        {0x800401F3, 429}, // CO_E_CLASSSTRING
    };
    // A linear scan of the table; a code that matches nothing falls through and is returned
    // unchanged, so the number seen by script is the full, negative HRESULT value.
    for (const auto& m : kMapped)
        if (m.hr == u) return m.number;
    // Other failures keep their full code, as VBScript shows them.
    return hr;
}

void RaiseFromInvoke(HRESULT hr, const ExcepInfo& ex) {
    // DISP_E_EXCEPTION means the callee filled ex: its scode is mapped like any other HRESULT, and
    // a zero scode becomes 440, "Automation error"; ex's description and source are passed on as
    // given, even when empty.
    if (hr == DISP_E_EXCEPTION) {
        int32_t number = ex.scode ? ErrorNumberFromHresult(ex.scode) : 440;
        throw ScriptError{number, ex.description, ex.source};
    }
    // Any other failure carries no details, so only the mapped number is raised, with an empty
    // description and source.
    Raise(ErrorNumberFromHresult(hr));
}

} // namespace wdl::vbs
