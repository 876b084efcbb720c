// The Telnet filter: takes received bytes one at a time, keeps the text a
// user would see and drops every negotiation, answering the server's option
// requests as a plain terminal would (ECHO and SUPPRESS-GO-AHEAD refused or
// acknowledged, TERMINAL-TYPE offered as "ANSI" and, every third request,
// "NVT"). While the terminal type is ANSI, escape sequences are stripped.
//
// It touches no socket: the answers collect in a byte string the caller
// sends, so the whole table can be driven by bytes.
#pragma once

#include <cstdint>
#include <string>

namespace wdl::tethra {

class CTelnetFilter {
  public:
    enum : uint8_t {
        IAC = 255,
        DONT = 254,
        DO = 253,
        WONT = 252,
        WILL = 251,
        SB = 250,
        SE = 240,
        SEND = 1,
        OPT_ECHO = 1,
        OPT_SGA = 3,
        OPT_TTYPE = 24,
        ESC = 27,
    };
    enum class Parse { Data, AfterIac, AfterCommand };
    enum Mode : int { Plain = 0, Ansi = 1, TermTypeSub = 2, Undecided = 3 };

    // Filters one byte: appends it to `text` when it is kept, and appends the
    // bytes owed to the server to `answer`.
    void Feed(uint8_t byte, std::string& text, std::string& answer);
    void Reset() { *this = CTelnetFilter(); }

    Parse parseState() const { return parse_; }
    int mode() const { return mode_; }
    int termTypeCounter() const { return counter_; }

  private:
    void Data(uint8_t byte, std::string& text, std::string& answer);
    void AfterIac(uint8_t byte, std::string& text, std::string& answer);
    void AfterCommand(uint8_t option, std::string& answer);
    void Answer(uint8_t command, uint8_t option, std::string& answer) const;
    void SendTermType(std::string& answer);
    void SetMode(int mode);

    Parse parse_ = Parse::Data;
    uint8_t command_ = 0;
    int mode_ = Undecided;
    // Escape sequence state for ANSI mode: 0 none, 1 right after ESC,
    // 2 inside the sequence until its final byte.
    int escape_ = 0;
    int counter_ = 0;
    // The option of the subnegotiation being skipped; only TERMINAL-TYPE's
    // SEND is answered.
    uint8_t subOption_ = 0;
};

} // namespace wdl::tethra
