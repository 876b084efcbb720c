// The NNTP posting dialogue on the shared command-and-reply primitive, as a
// state machine like the SMTP one: Greeting -> Post [-> Post] for Open,
// Article for Transmit, Quit for Close.
#pragma once

#include "mail/mail_connection.h"
#include "mail/news_article.h"

namespace wdl::mail {

enum class NntpState { Stop, Greeting, Post, PostAgain, Article, Quit };

class NntpConnection : public MailConnection {
  public:
    NntpConnection() { port = 119; }

    bool Open(const std::string& host);
    int Transmit(NewsArticle& a);
    void Close();

    NntpState state() const { return state_; }

  protected:
    // A 441 that names its reason number in parentheses reports that number.
    int ReplyCode(const std::string& reply) override;

  private:
    void setState(NntpState s);
    void run();
    int perform();
    void handleReply(int code);
    void finish(int result);

    NntpState state_ = NntpState::Stop;
    int result_ = 0;
    NewsArticle* article_ = nullptr;
};

} // namespace wdl::mail
