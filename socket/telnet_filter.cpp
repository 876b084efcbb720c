#include "socket/telnet_filter.h"

namespace wdl::tethra {

namespace {

// What the filter answers to a negotiation: up to two replies per request.
// 0 means no reply.
struct Reply {
    uint8_t option; // 0 = any other option
    uint8_t request;
    uint8_t first, second;
};

constexpr uint8_t kNone = 0;
using F = CTelnetFilter;
const Reply kReplies[] = {
    {F::OPT_ECHO, F::WILL, kNone, kNone},
    {F::OPT_ECHO, F::WONT, F::DONT, kNone},
    {F::OPT_ECHO, F::DO, F::WONT, kNone},
    {F::OPT_ECHO, F::DONT, F::WONT, kNone},
    {F::OPT_SGA, F::WILL, kNone, kNone},
    {F::OPT_SGA, F::WONT, F::DONT, F::WONT},
    {F::OPT_SGA, F::DO, kNone, kNone},
    {F::OPT_SGA, F::DONT, F::DONT, kNone},
    {F::OPT_TTYPE, F::WILL, F::DONT, kNone},
    {F::OPT_TTYPE, F::WONT, kNone, kNone},
    {F::OPT_TTYPE, F::DO, F::WILL, kNone},
    {F::OPT_TTYPE, F::DONT, kNone, kNone},
    {0, F::WILL, F::DONT, kNone},
    {0, F::WONT, kNone, kNone},
    {0, F::DO, F::WONT, kNone},
    {0, F::DONT, kNone, kNone},
};

} // namespace

void CTelnetFilter::SetMode(int mode) {
    mode_ = mode;
    escape_ = 0;
}

void CTelnetFilter::Feed(uint8_t byte, std::string& text, std::string& answer) {
    // An undecided mode settles on the first byte that follows: ANSI once
    // the server has asked for a terminal type, plain before.
    if (mode_ == Undecided) SetMode(counter_ ? Ansi : Plain);
    switch (parse_) {
    case Parse::Data:
        if (byte == IAC) {
            parse_ = Parse::AfterIac;
            return;
        }
        Data(byte, text, answer);
        return;
    case Parse::AfterIac:
        AfterIac(byte, text, answer);
        return;
    case Parse::AfterCommand:
        AfterCommand(byte, answer);
        return;
    }
}

void CTelnetFilter::Data(uint8_t byte, std::string& text, std::string& answer) {
    switch (mode_) {
    case Plain:
        if (byte != 0) text.push_back(char(byte));
        return;
    case Ansi:
        if (escape_ == 1) {
            escape_ = 2;
            return;
        }
        if (escape_ == 2) {
            if (byte > 64) escape_ = 0;
            return;
        }
        if (byte == ESC) {
            escape_ = 1;
            return;
        }
        if (byte != 0) text.push_back(char(byte));
        return;
    case TermTypeSub:
        if (byte == SEND && subOption_ == OPT_TTYPE) SendTermType(answer);
        return;
    default:
        return;
    }
}

void CTelnetFilter::AfterIac(uint8_t byte, std::string& text, std::string& answer) {
    parse_ = Parse::Data;
    switch (byte) {
    case SE:
        SetMode(counter_ ? Ansi : Plain);
        return;
    case SB:
    case WILL:
    case WONT:
    case DO:
    case DONT:
        command_ = byte;
        parse_ = Parse::AfterCommand;
        return;
    case IAC:
        Data(byte, text, answer);
        return;
    default:
        return;
    }
}

void CTelnetFilter::AfterCommand(uint8_t option, std::string& answer) {
    parse_ = Parse::Data;
    if (command_ == SB) {
        // Every subnegotiation is skipped up to its IAC SE; only the
        // terminal-type one gets an answer.
        subOption_ = option;
        SetMode(TermTypeSub);
        return;
    }
    Answer(command_, option, answer);
}

void CTelnetFilter::Answer(uint8_t command, uint8_t option, std::string& answer) const {
    uint8_t key = (option == OPT_ECHO || option == OPT_SGA || option == OPT_TTYPE) ? option : 0;
    for (const Reply& r : kReplies) {
        if (r.option != key || r.request != command) continue;
        for (uint8_t reply : {r.first, r.second}) {
            if (reply == kNone) continue;
            answer.push_back(char(IAC));
            answer.push_back(char(reply));
            answer.push_back(char(option));
        }
        return;
    }
}

void CTelnetFilter::SendTermType(std::string& answer) {
    // The counter runs 0 -> 1 -> 2 -> 0: two requests are told "ANSI", the
    // third "NVT", so a server cycling through the list sees it end.
    counter_ = (counter_ + 1) % 3;
    answer += std::string{char(IAC), char(SB), char(OPT_TTYPE), char(0)};
    answer += counter_ == 0 ? "NVT" : "ANSI";
    answer += std::string{char(IAC), char(SE)};
}

} // namespace wdl::tethra
