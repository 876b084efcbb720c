/*
 * Feeds Telnet byte streams one byte at a time into CTelnetFilter and compares its two outputs:
 * the text meant for the user and the answer bytes meant for the server. The cases cover the reply
 * to each negotiation verb for echo, suppress-go-ahead, terminal type and an unlisted option. They
 * also cover the answers to repeated terminal-type requests, how text is cleaned before and after
 * such a request, and whether parser state carries across arbitrary splits of the input.
 */
#include "socket/telnet_filter.h"

#include <gtest/gtest.h>

#include <string>

using wdl::tethra::CTelnetFilter;

namespace {

std::string B(std::initializer_list<int> bytes) {
    std::string s;
    for (int b : bytes)
        s.push_back(char(b));
    return s;
}

constexpr int IAC = 255, DONT = 254, DO = 253, WONT = 252, WILL = 251, SB = 250, SE = 240;
constexpr int ECHO_ = 1, SGA = 3, TTYPE = 24, NAWS = 31;

// One table row: an input stream and the exact text and answer it must produce.
struct Case {
    const char* name;
    std::string input;
    std::string text;   // what the user sees
    std::string answer; // what goes back to the server
};

// Feed takes one byte at a time and appends to both outputs, so calling it again with the same
// answer string collects every reply in order.
std::string Filter(CTelnetFilter& f, const std::string& in, std::string& answer) {
    std::string text;
    for (char c : in)
        f.Feed(uint8_t(c), text, answer);
    return text;
}

} // namespace

TEST(TelnetFilter, AnswersEveryNegotiationAsTheTableSays) {
    const Case cases[] = {
        {"will echo", B({IAC, WILL, ECHO_}), "", ""},
        {"wont echo", B({IAC, WONT, ECHO_}), "", B({IAC, DONT, ECHO_})},
        {"do echo", B({IAC, DO, ECHO_}), "", B({IAC, WONT, ECHO_})},
        {"dont echo", B({IAC, DONT, ECHO_}), "", B({IAC, WONT, ECHO_})},
        {"will sga", B({IAC, WILL, SGA}), "", ""},
        {"wont sga", B({IAC, WONT, SGA}), "", B({IAC, DONT, SGA, IAC, WONT, SGA})},
        {"do sga", B({IAC, DO, SGA}), "", ""},
        {"dont sga", B({IAC, DONT, SGA}), "", B({IAC, DONT, SGA})},
        {"will ttype", B({IAC, WILL, TTYPE}), "", B({IAC, DONT, TTYPE})},
        {"wont ttype", B({IAC, WONT, TTYPE}), "", ""},
        {"do ttype", B({IAC, DO, TTYPE}), "", B({IAC, WILL, TTYPE})},
        {"dont ttype", B({IAC, DONT, TTYPE}), "", ""},
        {"will other", B({IAC, WILL, NAWS}), "", B({IAC, DONT, NAWS})},
        {"wont other", B({IAC, WONT, NAWS}), "", ""},
        {"do other", B({IAC, DO, NAWS}), "", B({IAC, WONT, NAWS})},
        {"dont other", B({IAC, DONT, NAWS}), "", ""},
    };
    for (const Case& c : cases) {
        CTelnetFilter f;
        std::string answer;
        // Each negotiation is wrapped in "a" and "b", so the check proves that the three command
        // bytes vanish from the text without eating the data around them.
        std::string input = "a" + c.input + "b";
        EXPECT_EQ(Filter(f, input, answer), "ab") << c.name;
        EXPECT_EQ(answer, c.answer) << c.name;
        // After every complete negotiation the parser must be back in the Data state.
        EXPECT_EQ(f.parseState(), CTelnetFilter::Parse::Data) << c.name;
    }
}

TEST(TelnetFilter, TerminalTypeCyclesAnsiAnsiNvt) {
    CTelnetFilter f;
    // SEND (1) requests the type; each reply is IS (0) followed by a name.
    const std::string send = B({IAC, SB, TTYPE, 1, IAC, SE});
    const std::string ansi = B({IAC, SB, TTYPE, 0}) + "ANSI" + B({IAC, SE});
    const std::string nvt = B({IAC, SB, TTYPE, 0}) + "NVT" + B({IAC, SE});
    // The answers repeat in a three-step cycle of ANSI, ANSI, NVT; the fourth request starts the
    // cycle again.
    for (const std::string& expected : {ansi, ansi, nvt, ansi}) {
        std::string answer;
        EXPECT_EQ(Filter(f, send, answer), "");
        EXPECT_EQ(answer, expected);
    }
    // After four requests, one past a full cycle, the counter reads 1.
    EXPECT_EQ(f.termTypeCounter(), 1);
}

TEST(TelnetFilter, TextModesFollowTheTerminalType) {
    const Case cases[] = {
        // Before any terminal-type request the text is plain: escapes stay,
        // zero bytes go.
        {"plain keeps escapes", B({'x', 0, 27, '[', '1', 'm', 'y'}),
         B({'x', 27, '[', '1', 'm', 'y'}), ""},
        {"escaped IAC is data", B({'a', IAC, IAC, 'b'}), B({'a', IAC, 'b'}), ""},
        {"unknown command dropped", B({'a', IAC, 241, 'b'}), "ab", ""},
        // Once the server asked for a terminal type the text is ANSI: an
        // escape, the byte after it and everything up to the first byte
        // above 64 are dropped.
        {"ansi strips sequences", B({IAC, SB,  TTYPE, 1,   IAC, SE, 'H', 'i', 27,  '[', '1',
                                     ';', '3', '1',   'm', '!', 0,  27,  '[', 'H', 'o', 'k'}),
         "Hi!ok", B({IAC, SB, TTYPE, 0}) + "ANSI" + B({IAC, SE})},
        // A subnegotiation of any option is dropped from the text; only the
        // terminal-type one is answered.
        {"other subnegotiation hidden", B({'a', IAC, SB, NAWS, 0, 80, 1, IAC, SE, 'b'}), "ab", ""},
    };
    for (const Case& c : cases) {
        CTelnetFilter f;
        std::string answer;
        EXPECT_EQ(Filter(f, c.input, answer), c.text) << c.name;
        EXPECT_EQ(answer, c.answer) << c.name;
    }
}

TEST(TelnetFilter, StateSurvivesPiecesSplitAnywhere) {
    // A negotiation split over receives must be recognised as a whole.
    const std::string input =
        "login" + B({IAC, DO, TTYPE, IAC, WILL, ECHO_, IAC, SB, TTYPE, 1, IAC, SE}) + ": ";
    // cut runs from 0 to the full size, so an empty first piece and an empty second piece are both
    // tested.
    for (size_t cut = 0; cut <= input.size(); ++cut) {
        CTelnetFilter f;
        std::string answer;
        std::string text = Filter(f, input.substr(0, cut), answer);
        text += Filter(f, input.substr(cut), answer);
        EXPECT_EQ(text, "login: ") << cut;
        // DO TTYPE gets WILL TTYPE, WILL ECHO gets no reply, and the SEND request gets the ANSI
        // answer, whatever the split point.
        EXPECT_EQ(answer, B({IAC, WILL, TTYPE, IAC, SB, TTYPE, 0}) + "ANSI" + B({IAC, SE})) << cut;
    }
}
