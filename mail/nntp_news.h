// The NntpNews object: one article posted to a news server.
// Reachable through the automation layer ("Orvanta.NntpNews").
#pragma once

#include "automation/dispatch_object.h"
#include "mail/news_article.h"
#include "mail/nntp_connection.h"

#include <memory>

namespace wdl::mail {

// Holds one article and one connection; both are owned here and rebuilt by Clear.
class NntpNews : public automation::DispatchObject {
  public:
    static constexpr const char* kClsid = "{13DD0259-C20E-4867-B6A4-FDC4C225114E}";
    static constexpr const char* kProgId = "Orvanta.NntpNews.1";
    static constexpr const char* kIndependentProgId = "Orvanta.NntpNews";

    NntpNews();

    std::string HostName() const { return host_; }
    void SetHostName(std::string v);
    // The port lives on the connection, so it follows the connection's lifetime and resets to 119
    // on Clear.
    int HostPort() const { return conn_->port; }
    void SetHostPort(int v) { conn_->port = v; }
    std::string FromAddress() const { return art_->from.address; }
    void SetFromAddress(std::string v);
    std::string FromName() const { return art_->from.name; }
    void SetFromName(std::string v);
    std::string ReplyAddress() const { return art_->replyAddress; }
    void SetReplyAddress(std::string v);
    std::string Subject() const { return art_->subject; }
    void SetSubject(std::string v);
    std::string Body() const;
    automation::HRESULT SetBody(const std::string& text);
    int LastError() const { return lastError_; }
    // A fixed version string, readable without an object.
    static std::string Version() { return "2.1"; }

    void AddTo(std::string newsgroup);
    void AddAttachment(std::string path);
    void Send();
    void Clear();

    // The references point at the current objects; Clear replaces them, so references taken before
    // it no longer refer to the live objects.
    NntpConnection& connection() { return *conn_; }
    NewsArticle& article() { return *art_; }

  private:
    void registerMembers();

    std::string host_;
    std::unique_ptr<NntpConnection> conn_;
    std::unique_ptr<NewsArticle> art_;
    int lastError_ = 0;
};

} // namespace wdl::mail
