#include "PgServer.h"

#include "database/ServerLogin.h"
#include "database/ServerUri.h"
#include "messages/ScriptedUserInterface.h"

#include <cstdlib>
#include <random>

namespace kalvera::test {
namespace {

// The test server's one role that must give a password; its password is set here to one of the test's
// own, the others only check that it is refused without one.
class PgLoginTest : public PgServerTest {
protected:
    void SetUp() override {
        PgServerTest::SetUp();
        if (IsSkipped())
            return;
        ::setenv("PGPASSFILE", "/nonexistent/kalvera-pgpass", 1);
        ::unsetenv("PGPASSWORD");
        std::random_device random;
        secret_ = "kv-" + std::to_string(random()) + "-word";
        // The tests run at once share the one role: each holds it, until its admin connection closes,
        // so that no other sets its password meanwhile.
        admin_.QueryValue("SELECT pg_advisory_lock(hashtext('kv_password_user'))");
        admin_.Execute("ALTER ROLE kv_password_user PASSWORD '" + secret_ + "'");
        loginUri_ = uri_ + "&user=kv_password_user";
    }
    std::string secret_;
    std::string loginUri_;
};

std::string ErrorOf(const std::function<void()>& action) {
    try {
        action();
    } catch (const DatabaseError& e) {
        return e.what();
    }
    return "";
}

TEST_F(PgLoginTest, PasswordGoesBesideTheUri) {
    PgDatabase db;
    try {
        db.Open(loginUri_);
        ADD_FAILURE() << "connected without a password";
    } catch (const DatabaseError& e) {
        EXPECT_TRUE(e.PasswordNeeded()) << e.what();
    }
    try {
        db.Open(loginUri_, "not-the-word");
        ADD_FAILURE() << "connected with a wrong password";
    } catch (const DatabaseError& e) {
        EXPECT_FALSE(e.PasswordNeeded()) << e.what();
        EXPECT_NE(std::string(e.what()).find("password authentication failed"), std::string::npos)
            << e.what();
        EXPECT_EQ(std::string(e.what()).find("not-the-word"), std::string::npos) << e.what();
    }
    db.Open(loginUri_, secret_);
    EXPECT_EQ(db.QueryValue("SELECT current_user"), Variant("kv_password_user"));
    // The typed password wins over a wrong one in the URI.
    db.Open(loginUri_ + "&password=stale", secret_);
    EXPECT_TRUE(db.IsOpen());
}

// Asked only when the server wants a password, once, under the name without the password.
TEST_F(PgLoginTest, UserIsAskedOnlyWhenNeeded) {
    PgDatabase db;
    auto connect = [&](const std::string& uri, ScriptedUserInterface& ui) {
        ConnectAskingPassword(uri, ui, [&](const std::string& password) { db.Open(uri, password); });
    };
    ScriptedUserInterface trusted;
    connect(uri_, trusted);
    EXPECT_TRUE(db.IsOpen());
    EXPECT_TRUE(trusted.shown.empty());

    ScriptedUserInterface asked;
    asked.passwords = {secret_};
    connect(loginUri_, asked);
    EXPECT_EQ(db.QueryValue("SELECT current_user"), Variant("kv_password_user"));
    ASSERT_EQ(asked.shown.size(), 1u);
    EXPECT_EQ(asked.shown[0].kind, ScriptedUserInterface::Shown::Kind::Password);
    EXPECT_EQ(asked.shown[0].text, loginUri_);

    // A cancelled prompt, and a wrong password, are refusals that say why; neither asks again.
    db.Close();
    ScriptedUserInterface cancelled;
    cancelled.passwords = {std::nullopt, secret_};
    EXPECT_NE(ErrorOf([&] { connect(loginUri_, cancelled); }).find("asks for a password"), std::string::npos);
    ScriptedUserInterface wrong;
    wrong.passwords = {"not-the-word", secret_};
    const std::string refusal = ErrorOf([&] { connect(loginUri_, wrong); });
    EXPECT_NE(refusal.find("password authentication failed"), std::string::npos) << refusal;
    EXPECT_EQ(refusal.find("not-the-word"), std::string::npos) << refusal;
    EXPECT_EQ(cancelled.passwords.size() + wrong.passwords.size(), 2u);
    EXPECT_FALSE(db.IsOpen());
}

// A URI composed from odd field values reaches the very database, user and schema that were typed.
TEST_F(PgServerTest, ComposedUriReachesTheTypedSchema) {
    const std::string schema = "North \"Pit\", 2\\b";
    PgDatabase db;
    db.Open(uri_);
    db.Execute("CREATE SCHEMA " + PgQuoteName(schema));
    db.Execute("CREATE SCHEMA north");
    db.Close();
    std::optional<ServerFields> fields = ParseServerUri(uri_);
    ASSERT_TRUE(fields);
    ASSERT_EQ(fields->database, name_);
    for (const std::string& typed : {schema, std::string("north")}) {
        fields->schema = typed;
        db.Open(ComposeServerUri(*fields));
        EXPECT_EQ(db.QueryValue("SELECT current_schema()"), Variant(typed));
        EXPECT_EQ(db.QueryValue("SELECT current_database()"), Variant(name_));
        db.Execute("CREATE TABLE t (x integer)");
        EXPECT_TRUE(db.HasTable("t"));
    }
}

} // namespace
} // namespace kalvera::test
