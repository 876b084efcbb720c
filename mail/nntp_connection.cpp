/*
 * Runs the NNTP posting dialogue as a loop over states: perform sends the state's command and
 * returns the reply code, handleReply picks the next state, and finish stops the loop with a
 * result. Open connects and runs Greeting then POST, with one retry of POST. Transmit runs only
 * the Article state, so it relies on Open having had POST accepted. Close sends QUIT only on a
 * greeted, open connection.
 */
#include "mail/nntp_connection.h"

#include <cctype>

namespace wdl::mail {

// Example: "441 posting failed (435)" yields 435; "441 ( x)" or a 441 without a closed parenthesis
// keeps 441.
int NntpConnection::ReplyCode(const std::string& reply) {
    int code = MailConnection::ReplyCode(reply);
    if (code != 441) return code;
    auto open = reply.find('(');
    if (open == std::string::npos) return code;
    auto close = reply.find(')', open + 1);
    if (close == std::string::npos) return code;
    long number = 0;
    size_t i = open + 1;
    while (i < close && std::isspace((unsigned char)reply[i]))
        ++i;
    // Digit parsing stops once the number reaches 100000000, so the result fits an int.
    for (; i < close && std::isdigit((unsigned char)reply[i]) && number < 100000000; ++i)
        number = number * 10 + (reply[i] - '0');
    return number > 0 ? int(number) : code;
}

void NntpConnection::setState(NntpState s) {
    state_ = s;
}

void NntpConnection::finish(int result) {
    result_ = result;
    setState(NntpState::Stop);
}

// Every branch of handleReply either moves to a new state or calls finish, which is what ends this
// loop.
void NntpConnection::run() {
    while (state_ != NntpState::Stop)
        handleReply(perform());
}

int NntpConnection::perform() {
    switch (state_) {
    case NntpState::Greeting:
        return Exchange(nullptr);
    case NntpState::Post:
    case NntpState::PostAgain:
        return Exchange("POST\r\n");
    case NntpState::Article: {
        std::string text = ComposeArticle(*article_);
        text += "\r\n.\r\n";
        return Exchange(text);
    }
    case NntpState::Quit:
        return Exchange("QUIT\r\n");
    case NntpState::Stop:
        break;
    }
    return -1;
}

void NntpConnection::handleReply(int code) {
    switch (state_) {
    case NntpState::Greeting:
        // Only 200 is taken as a greeting that allows posting.
        if (code == 200) {
            setState(NntpState::Post);
        } else {
            RecordError(code);
            CloseSocket();
            finish(code);
        }
        return;
    case NntpState::Post:
    case NntpState::PostAgain:
        if (code == 340) {
            // The connection counts as greeted only once POST is accepted, so Close sends QUIT
            // only after that point.
            greeted_ = true;
            finish(0);
        } else if (state_ == NntpState::Post) {
            setState(NntpState::PostAgain);
        } else {
            RecordError(code);
            CloseSocket();
            finish(code);
        }
        return;
    case NntpState::Article:
        // The article text is sent in reply to the 340 from Open, with no new POST.
        if (code != 240) RecordError(code);
        finish(code == 240 ? 0 : code);
        return;
    case NntpState::Quit:
        if (code != 205) RecordError(code);
        // Any reply to QUIT ends with 0; a reply other than 205 is still recorded.
        finish(0);
        return;
    case NntpState::Stop:
        return;
    }
}

bool NntpConnection::Open(const std::string& host) {
    greeted_ = false;
    if (!Connect(host)) return false;
    setState(NntpState::Greeting);
    run();
    return result_ == 0;
}

int NntpConnection::Transmit(NewsArticle& a) {
    // No socket traffic happens without a newsgroup.
    if (a.newsgroups.empty()) {
        RecordError(kErrNoRecipient);
        return kErrNoRecipient;
    }
    article_ = &a;
    setState(NntpState::Article);
    run();
    article_ = nullptr;
    return result_;
}

void NntpConnection::Close() {
    if (isOpen() && greeted_) {
        setState(NntpState::Quit);
        run();
    }
    greeted_ = false;
    CloseSocket();
}

} // namespace wdl::mail
