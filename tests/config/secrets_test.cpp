#include "config/config_node.h"
#include "config/globals.h"
#include "config/monitor_types.h"
#include "config/secrets.h"
#include "config/tree_file.h"
#include "tests/config/store_fixture.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <string>
#include <vector>

namespace wdl {
namespace {

using test::readFile;
using test::StoreFixture;
using test::TempDir;
using test::writeFile;

std::vector<std::string> g_lines;
void Capture(const std::string& line) {
    g_lines.push_back(line);
}

class SecretsTest : public StoreFixture {
  protected:
    SecretsTest() {
        g_lines.clear();
        SetSecretLogSink(&Capture);
        ForgetSecretKeys();
    }
    ~SecretsTest() override {
        SetSecretLogSink(nullptr);
        ForgetSecretKeys();
    }
    std::string KeyFile() { return dir_ / "server/cfg/secret.key"; }
};

TEST_F(SecretsTest, RoundTripThroughAProtectedValue) {
    const std::string root = store_->root;
    EXPECT_FALSE(FileExists(KeyFile()));
    const std::string stored = ProtectSecret(root, "pa ss|w=rd");
    EXPECT_TRUE(IsProtectedSecret(stored));
    EXPECT_EQ(stored.find("pa ss"), std::string::npos);
    EXPECT_EQ(stored.find_first_of("\r\n"), std::string::npos);

    // The key file appears on first need, readable by the group of its
    // directory (the console users) and by nobody else.
    struct stat st, cfg;
    ASSERT_EQ(::stat(KeyFile().c_str(), &st), 0);
    ASSERT_EQ(::stat((dir_ / "server/cfg").c_str(), &cfg), 0);
    EXPECT_EQ(st.st_mode & 0777, 0640u);
    EXPECT_EQ(st.st_gid, cfg.st_gid);
    EXPECT_EQ(st.st_size, 32);

    EXPECT_EQ(RevealSecret(root, stored, "x"), "pa ss|w=rd");
    // Two protections of one password differ (fresh nonce); both open.
    const std::string again = ProtectSecret(root, "pa ss|w=rd");
    EXPECT_NE(again, stored);
    ForgetSecretKeys(); // read back from the file
    EXPECT_EQ(RevealSecret(root, again, "x"), "pa ss|w=rd");
    // The longest password still fits a stored value.
    const std::string longest(kTextWidth, 'p');
    const std::string big = ProtectSecret(root, longest);
    EXPECT_LE(big.size(), kStoredSecretWidth);
    EXPECT_EQ(RevealSecret(root, big, "x"), longest);
    EXPECT_EQ(ProtectSecret(root, ""), "");
    EXPECT_TRUE(g_lines.empty());
}

TEST_F(SecretsTest, ClearValuesAreAcceptedAndBadOnesReadEmpty) {
    const std::string root = store_->root;
    EXPECT_EQ(RevealSecret(root, "plain old", "x"), "plain old");
    EXPECT_EQ(RevealSecret(root, "", "x"), "");
    EXPECT_TRUE(g_lines.empty());

    const std::string stored = ProtectSecret(root, "secret-one");
    const std::string key = readFile(KeyFile());
    std::string damaged = stored;
    damaged[damaged.size() - 3] = damaged[damaged.size() - 3] == 'A' ? 'B' : 'A';

    // Another installation: a root with a key of its own.
    TempDir other;
    std::filesystem::create_directories(other / "server/cfg");
    ProtectSecret(other.path(), "theirs");

    struct Case {
        const char* name;
        std::string root, value;
    } cases[] = {
        {"other installation's key", other.path(), stored},
        {"damaged value", root, damaged},
        {"not base64", root, std::string(kSecretPrefix) + "!!!!"},
        {"too short", root, std::string(kSecretPrefix) + "AAAA"},
        {"no key file", (dir_ / "nowhere"), stored},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        g_lines.clear();
        EXPECT_EQ(RevealSecret(c.root, c.value, "node 7 ParamPassword"), "");
        ASSERT_EQ(g_lines.size(), 1u);
        EXPECT_NE(g_lines[0].find("node 7 ParamPassword"), std::string::npos);
        EXPECT_EQ(g_lines[0].find("secret-one"), std::string::npos);
        EXPECT_EQ(g_lines[0].find(key), std::string::npos);
    }
}

TEST_F(SecretsTest, NodeAndSmtpPasswordsAreStoredProtected) {
    ConfigNode n(10);
    n.DisplayName = "db";
    n.ParamPassword = "node-secret";
    ASSERT_EQ(WriteNode(*store_, n, false), 1);
    SmtpSettings smtp;
    smtp.Password = "smtp-secret";
    ASSERT_EQ(WriteSmtp(*store_, smtp), 1);
    const std::string file = readFile(store_->treeFile);
    EXPECT_EQ(file.find("node-secret"), std::string::npos);
    EXPECT_EQ(file.find("smtp-secret"), std::string::npos);
    EXPECT_NE(file.find(std::string("ParamPassword=") + kSecretPrefix), std::string::npos);
    EXPECT_NE(file.find(std::string("Password=") + kSecretPrefix), std::string::npos);

    ConfigNode back;
    ASSERT_EQ(ReadNode(*store_, 10, back), 0);
    EXPECT_EQ(back.ParamPassword, "node-secret");
    SmtpSettings smtpBack;
    ReadSmtp(*store_, smtpBack);
    EXPECT_EQ(smtpBack.Password, "smtp-secret");

    // An imported file from elsewhere: passwords read empty, the rest loads.
    ini::ClearCache();
    ForgetSecretKeys();
    writeFile(KeyFile(), std::string(32, 'k'));
    ConfigNode foreign;
    ASSERT_EQ(ReadNode(*store_, 10, foreign), 0);
    EXPECT_EQ(foreign.ParamPassword, "");
    EXPECT_EQ(foreign.DisplayName, "db");
    EXPECT_EQ(g_lines.size(), 1u);

    // Clear text written by hand is still taken.
    writeFile(store_->treeFile, "[11]\r\nDisplayName=old\r\nParamPassword=hand typed\r\n");
    ini::ClearCache();
    ConfigNode old;
    ASSERT_EQ(ReadNode(*store_, 11, old), 0);
    EXPECT_EQ(old.ParamPassword, "hand typed");
}

TEST_F(SecretsTest, UnchangedPasswordsKeepTheirStoredBytes) {
    SmtpSettings smtp;
    smtp.Password = "smtp-secret";
    ConfigNode n(10);
    n.DisplayName = "db";
    n.ParamPassword = "node-secret";
    ASSERT_EQ(WriteSmtp(*store_, smtp), 1);
    ASSERT_EQ(WriteNode(*store_, n, false), 1);
    const std::string first = readFile(store_->treeFile);

    // Read and written back unchanged: the same bytes, not a fresh nonce.
    SmtpSettings s1;
    ReadSmtp(*store_, s1);
    ConfigNode n1;
    ASSERT_EQ(ReadNode(*store_, 10, n1), 0);
    ASSERT_EQ(WriteSmtp(*store_, s1), 1);
    ASSERT_EQ(WriteNode(*store_, n1, false), 1);
    EXPECT_EQ(readFile(store_->treeFile), first);

    // A changed password is stored anew.
    s1.Password = "other";
    ASSERT_EQ(WriteSmtp(*store_, s1), 1);
    EXPECT_NE(readFile(store_->treeFile), first);
    SmtpSettings s2;
    ReadSmtp(*store_, s2);
    EXPECT_EQ(s2.Password, "other");
}

TEST_F(SecretsTest, AValueThatDoesNotOpenIsKeptAndAShortKeyIsUnreadable) {
    SmtpSettings smtp;
    smtp.Password = "smtp-secret";
    ASSERT_EQ(WriteSmtp(*store_, smtp), 1);
    const std::string first = readFile(store_->treeFile);
    EXPECT_TRUE(SecretKeyReadable(store_->root));

    // A damaged (31-byte) key: the password reads empty, the edits are
    // refused, and writing the settings back keeps the stored value.
    writeFile(KeyFile(), std::string(31, 'k'));
    ForgetSecretKeys();
    ini::ClearCache();
    EXPECT_FALSE(SecretKeyReadable(store_->root));
    SmtpSettings back;
    ReadSmtp(*store_, back);
    EXPECT_EQ(back.Password, "");
    ASSERT_EQ(WriteSmtp(*store_, back), 1);
    EXPECT_EQ(readFile(store_->treeFile), first);

    // No key yet: it can still be made.
    TempDir fresh;
    std::filesystem::create_directories(fresh / "server/cfg");
    EXPECT_TRUE(SecretKeyReadable(fresh.path()));
}

TEST_F(SecretsTest, TheServiceRelaxesAnOldPrivateKey) {
    ProtectSecret(store_->root, "x");
    ASSERT_EQ(::chmod(KeyFile().c_str(), 0600), 0);
    RelaxSecretKey(store_->root);
    struct stat st;
    ASSERT_EQ(::stat(KeyFile().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0640u);
    RelaxSecretKey((dir_ / "nowhere")); // no key: nothing happens
}

// The proxy password of Http/Https items (Param6) and of Ftp items (Param4)
// is protected there, plain text for every other type (which use the key
// for something else).
TEST_F(SecretsTest, ProxyPasswordsAreStoredProtected) {
    struct Row {
        int32_t id;
        int32_t type;
        size_t param; // index of the key in Param
        bool protectedInFile;
    };
    const Row rows[] = {{20, MonitorHttp, 5, true},
                        {21, MonitorTcpIp, 5, false},
                        {22, MonitorFtp, 3, true},
                        {23, MonitorEventLog, 3, false}};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.id);
        ConfigNode n(r.id);
        n.DisplayName = "web";
        n.Type = r.type;
        n.Param[r.param] = "proxy-secret-" + std::to_string(r.id);
        ASSERT_EQ(WriteNode(*store_, n, false), 1);
        ConfigNode back;
        ASSERT_EQ(ReadNode(*store_, r.id, back), 0);
        EXPECT_EQ(back.Param[r.param], n.Param[r.param]);
        EXPECT_EQ(IsNodeSecret(n, "Param" + std::to_string(r.param + 1)), r.protectedInFile);
        // The key's line in the item's own section.
        const std::string file = readFile(store_->treeFile);
        const size_t section = file.find("[" + std::to_string(r.id) + "]\r\n");
        const size_t at = file.find("Param" + std::to_string(r.param + 1) + "=", section);
        ASSERT_NE(at, std::string::npos);
        const std::string line = file.substr(at, file.find("\r\n", at) - at);
        EXPECT_EQ(line.find(kSecretPrefix) != std::string::npos, r.protectedInFile) << line;
        EXPECT_EQ(file.find(n.Param[r.param]) == std::string::npos, r.protectedInFile);
    }

    // A clear proxy password already in a file still reads.
    writeFile(store_->treeFile, "[24]\r\nDisplayName=old\r\nType=33\r\nParam6=hand typed\r\n"
                                "[25]\r\nDisplayName=old\r\nType=34\r\nParam4=typed too\r\n");
    ini::ClearCache();
    ConfigNode old, oldFtp;
    ASSERT_EQ(ReadNode(*store_, 24, old), 0);
    EXPECT_EQ(old.Param[5], "hand typed");
    ASSERT_EQ(ReadNode(*store_, 25, oldFtp), 0);
    EXPECT_EQ(oldFtp.Param[3], "typed too");
    EXPECT_TRUE(g_lines.empty());
}

} // namespace
} // namespace wdl
