// The accounts page under /tessary-server/admin/, on both stores: its cookies, its forms' tokens
// and what it writes into its pages, asked over HTTP; then the whole page in Debian's headless
// Chromium, driven as a person uses it (AccountsPageBrowser.py).

#include "BrowserScript.h"
#include "ProtocolSteps.h"
#include "ServerFixture.h"

#include "Server/AdminPage.h"
#include "Server/Store.h"

#include <nlohmann/json.hpp>

#include <cstdio>
#include <cstring>
#include <map>
#include <regex>
#include <string>
#include <vector>

namespace Tarn::Server::Testing {
namespace {

using nlohmann::json;

class AccountsPage : public ServerFixture {
protected:
    static constexpr const char* kOther = "eve@elsewhere.org";
    static constexpr const char* kOtherPassword = "eve's password";

    AccountsPage() { settings.staffDomain = "example.org"; }
    void SetUp() override {
        ServerFixture::SetUp();
        // Ada is the page's administrator.
        ASSERT_EQ(server->store().setAdministrator(server->store().findAccount(kEmail)->id, true),
                  Store::WriteResult::Done);
    }

    /// The value of a cookie that a reply sets, or empty.
    static std::string setCookie(const Reply& reply, const std::string& name) {
        for (const std::string& set : reply.setCookies) {
            if (set.rfind(name + "=", 0) == 0) return set;
        }
        return {};
    }
    static std::string valueOf(const std::string& setCookieText) {
        std::size_t equals = setCookieText.find('=');
        return setCookieText.substr(equals + 1, setCookieText.find(';') - equals - 1);
    }
    static std::string formToken(const std::string& html) {
        std::smatch match;
        std::regex token("name=\"csrf\" value=\"([0-9a-f]{64})\"");
        return std::regex_search(html, match, token) ? match[1].str() : std::string();
    }

    /// Text of an HTML attribute as the page escapes it, as it was.
    static std::string unescape(std::string text) {
        for (const auto& [entity, c] : {std::pair<const char*, const char*>{"&lt;", "<"},
                                        {"&gt;", ">"},
                                        {"&quot;", "\""},
                                        {"&#39;", "'"},
                                        {"&amp;", "&"}}) {
            for (std::size_t at = text.find(entity); at != std::string::npos;
                 at = text.find(entity, at + 1))
                text.replace(at, std::strlen(entity), c);
        }
        return text;
    }
    /// The names of the projects a page of the list shows, in its order, and its link to the
    /// next page (under the server's base; empty on the last page).
    struct ProjectsPage {
        int status = 0;
        std::vector<std::string> names;
        std::string next;
    };
    static ProjectsPage projectsOf(const Reply& reply) {
        ProjectsPage page{static_cast<int>(reply.status), {}, {}};
        std::regex project(
                "<tbody class=\"project\" data-project=\"[^\"]*\" data-name=\"([^\"]*)\"");
        for (auto it = std::sregex_iterator(reply.body.begin(), reply.body.end(), project);
             it != std::sregex_iterator(); ++it)
            page.names.push_back(unescape((*it)[1].str()));
        std::smatch next;
        if (std::regex_search(
                    reply.body, next,
                    std::regex("id=\"more-projects\" href=\"/tessary-server([^\"]*)\""))) {
            page.next = unescape(next[1].str());
        }
        return page;
    }

    /// Signs in to the page over HTTP as a browser would: the sign-in page, then its form with
    /// the token and the cookie it came with. Answers the client carrying the page's session.
    std::unique_ptr<TestClient> pageSession(const std::string& email, const std::string& password) {
        auto c = client();
        Reply form = c->get("/admin/");
        EXPECT_EQ(form.status, 200);
        c->cookie = "tessary_page_signin=" + valueOf(setCookie(form, "tessary_page_signin"));
        Reply signedIn = c->postForm(
                "/admin/login",
                {{"csrf", formToken(form.body)}, {"email", email}, {"password", password}});
        EXPECT_EQ(signedIn.status, 303) << signedIn.body;
        c->cookie = "tessary_page=" + valueOf(setCookie(signedIn, "tessary_page"));
        return c;
    }
};

TEST_P(AccountsPage, SignsInWithACookieOfItsOwnAndWritesUsersTextsAsText) {
    auto ada = signIn();
    auto [project, snapshot] = uploadProject(*ada, "Mall <b>&amp;");
    ASSERT_EQ(sendFiles(*ada, snapshot, {{"<script>.txt", "x"}}), 1);

    EXPECT_EQ(client()->get("/admin").headers["location"], "/tessary-server/admin/");
    Reply form = client()->get("/admin/");
    ASSERT_EQ(form.status, 200);
    EXPECT_NE(form.body.find("id=\"sign-in\""), std::string::npos);
    EXPECT_NE(form.headers["content-security-policy"].find("script-src 'self'"), std::string::npos);
    EXPECT_EQ(form.headers["cache-control"], "no-store");
    EXPECT_EQ(form.headers["x-frame-options"], "DENY");
    const std::string signInCookie = setCookie(form, "tessary_page_signin");
    EXPECT_NE(signInCookie.find("; Path=/tessary-server/admin/; Max-Age=3600; HttpOnly; "
                                "SameSite=Strict"),
              std::string::npos)
            << signInCookie;

    // The sign-in form needs both its token and the cookie it came with.
    const std::string token = formToken(form.body);
    ASSERT_FALSE(token.empty());
    const TestClient::Fields fields = {{"csrf", token}, {"email", kEmail}, {"password", kPassword}};
    EXPECT_EQ(client()->postForm("/admin/login", fields).status, 403);
    auto c = client();
    c->cookie = "tessary_page_signin=" + valueOf(signInCookie);
    EXPECT_EQ(c->postForm("/admin/login", {{"email", kEmail}, {"password", kPassword}}).status,
              403);
    Reply signedIn = c->postForm("/admin/login", fields);
    ASSERT_EQ(signedIn.status, 303) << signedIn.body;
    EXPECT_EQ(signedIn.headers["location"], "/tessary-server/admin/");
    const std::string session = setCookie(signedIn, "tessary_page");
    EXPECT_NE(session.find("; Path=/tessary-server/admin/; Max-Age=3600; HttpOnly; "
                           "SameSite=Strict"),
              std::string::npos)
            << session;
    EXPECT_EQ(session.find("Secure"), std::string::npos); // plain HTTP on loopback

    // Its pages write what users typed as text.
    c->cookie = "tessary_page=" + valueOf(session);
    Reply dashboard = c->get("/admin/");
    ASSERT_EQ(dashboard.status, 200);
    EXPECT_NE(dashboard.body.find("Mall &lt;b&gt;&amp;amp;"), std::string::npos);
    EXPECT_EQ(dashboard.body.find("Mall <b>"), std::string::npos);
    EXPECT_NE(dashboard.body.find("<b>ada@example.org</b>"), std::string::npos);

    // A page session is no editor session, nor the other way round.
    EXPECT_EQ(c->get("/auth/ping").status, 401);
    Reply editorOnPage = ada->get("/admin/");
    EXPECT_NE(editorOnPage.body.find("id=\"sign-in\""), std::string::npos);
    EXPECT_EQ(editorOnPage.body.find("id=\"signed-in\""), std::string::npos);

    // A form of the page sent from another site's page is refused, token or not.
    const std::string pageToken = formToken(dashboard.body);
    c->extraHeaders = {"Origin: http://attacker.example"};
    Reply foreign =
            c->postForm("/admin/accounts/add", {{"csrf", pageToken}, {"email", "x@example.org"}});
    EXPECT_EQ(foreign.status, 403);
    c->extraHeaders.clear();
    EXPECT_FALSE(server->store().findAccount("x@example.org"));
    EXPECT_EQ(c->postForm("/admin/accounts/add", {{"csrf", pageToken}, {"email", "x@example.org"}})
                      .status,
              200);
    EXPECT_TRUE(server->store().findAccount("x@example.org"));

    // Its script is ours, served beside it.
    Reply script = client()->get("/admin/admin.js");
    EXPECT_EQ(script.status, 200);
    EXPECT_EQ(script.headers["content-type"], "text/javascript; charset=utf-8");
    EXPECT_NE(script.body.find("window.confirm"), std::string::npos);
}

TEST_P(AccountsPage, OnlyAnAdministratorGivesNewPasswordsAndNamesAdministrators) {
    // Bob is staff but no administrator; Eve has an account of another domain.
    ASSERT_EQ(server->addAccount("bob@example.org", "bob's password"),
              ContentServer::AddAccountResult::Added);
    ASSERT_EQ(server->addAccount(kOther, kOtherPassword), ContentServer::AddAccountResult::Added);
    Store& store = server->store();
    const std::string ada = std::to_string(store.findAccount(kEmail)->id);
    const std::string bob = std::to_string(store.findAccount("bob@example.org")->id);
    const std::string eve = std::to_string(store.findAccount(kOther)->id);
    auto bobsPage = pageSession("bob@example.org", "bob's password");
    Reply seen = bobsPage->get("/admin/");
    ASSERT_EQ(seen.status, 200);
    EXPECT_NE(seen.body.find("<span id=\"role\">(staff)</span>"), std::string::npos);
    EXPECT_EQ(seen.body.find("accounts/reset"), std::string::npos);
    EXPECT_EQ(seen.body.find("accounts/promote"), std::string::npos);
    const std::string bobsToken = formToken(seen.body);
    // What the page does not offer him is refused when forged with his own token.
    struct Refused {
        const char* path;
        std::string account;
    };
    for (const Refused& refused :
         {Refused{"/admin/accounts/reset", eve}, Refused{"/admin/accounts/reset", ada},
          Refused{"/admin/accounts/disable", ada}, Refused{"/admin/accounts/promote", bob},
          Refused{"/admin/accounts/demote", ada}}) {
        Reply reply = bobsPage->postForm(refused.path,
                                         {{"csrf", bobsToken}, {"account", refused.account}});
        EXPECT_EQ(reply.status, 403) << refused.path << " " << refused.account;
        EXPECT_NE(reply.body.find("Only an administrator"), std::string::npos) << refused.path;
    }
    EXPECT_TRUE(store.findAccount(kEmail)->administrator);
    EXPECT_FALSE(store.findAccount(kEmail)->disabled);
    EXPECT_FALSE(store.findAccount("bob@example.org")->administrator);
    EXPECT_EQ(signIn(kOther, kOtherPassword)->get("/auth/ping").status, 200); // password kept
    // He still disables and enables another account.
    EXPECT_EQ(bobsPage->postForm("/admin/accounts/disable", {{"csrf", bobsToken}, {"account", eve}})
                      .status,
              200);
    EXPECT_TRUE(store.findAccount(kOther)->disabled);
    EXPECT_EQ(bobsPage->postForm("/admin/accounts/enable", {{"csrf", bobsToken}, {"account", eve}})
                      .status,
              200);

    // Ada, the administrator, names him one; an account of another domain cannot be one, and
    // her own rights are not hers to change here.
    auto adasPage = pageSession(kEmail, kPassword);
    Reply hers = adasPage->get("/admin/");
    EXPECT_NE(hers.body.find("<span id=\"role\">(administrator)</span>"), std::string::npos);
    EXPECT_NE(hers.body.find("accounts/reset"), std::string::npos);
    const std::string adasToken = formToken(hers.body);
    EXPECT_EQ(adasPage->postForm("/admin/accounts/promote", {{"csrf", adasToken}, {"account", eve}})
                      .status,
              409);
    EXPECT_EQ(adasPage->postForm("/admin/accounts/demote", {{"csrf", adasToken}, {"account", ada}})
                      .status,
              409);
    EXPECT_EQ(adasPage->postForm("/admin/accounts/promote", {{"csrf", adasToken}, {"account", bob}})
                      .status,
              200);
    EXPECT_TRUE(store.findAccount("bob@example.org")->administrator);
    Reply reset =
            bobsPage->postForm("/admin/accounts/reset", {{"csrf", bobsToken}, {"account", eve}});
    EXPECT_EQ(reset.status, 200);
    EXPECT_NE(reset.body.find("id=\"new-password\""), std::string::npos);
    EXPECT_EQ(adasPage->postForm("/admin/accounts/demote", {{"csrf", adasToken}, {"account", bob}})
                      .status,
              200);
    EXPECT_FALSE(store.findAccount("bob@example.org")->administrator);

    // Without any administrator the page says how to name one.
    ASSERT_EQ(store.setAdministrator(store.findAccount(kEmail)->id, false),
              Store::WriteResult::Done);
    EXPECT_NE(bobsPage->get("/admin/").body.find("id=\"no-administrator\""), std::string::npos);
}

TEST_P(AccountsPage, PagesEveryProjectByKeySoThatChangesBetweenPagesNeitherRepeatNorSkip) {
    // 105 projects named in mixed case (the list goes by name without regard to case); the last
    // of the first page has a name that its page's link must carry escaped.
    auto ada = signIn();
    std::vector<std::string> names;
    std::map<std::string, std::string> ids; // name -> project
    for (int i = 0; i < 105; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "%s %03d", i % 2 ? "Site" : "site", i);
        names.push_back(std::string(name) + (i == 49 ? " & Caf\xc3\xa9/?=#+%" : ""));
        ids[names.back()] = uploadProject(*ada, names.back()).first;
        ASSERT_FALSE(ids[names.back()].empty()) << names.back();
    }
    ASSERT_EQ(AdminPage::kProjectsPerPage, 50u);
    auto page = pageSession(kEmail, kPassword);
    ProjectsPage first = projectsOf(page->get("/admin/"));
    ASSERT_EQ(first.status, 200);
    ASSERT_EQ(first.names, std::vector<std::string>(names.begin(), names.begin() + 50));
    ASSERT_FALSE(first.next.empty());

    // Meanwhile the project the next page is found after goes, and one before it; one is made
    // among the first page's projects and one among the next page's.
    ASSERT_TRUE(server->store().deleteProject(ids[names[49]]));
    ASSERT_TRUE(server->store().deleteProject(ids[names[20]]));
    ASSERT_FALSE(uploadProject(*ada, "Site 010 made meanwhile").first.empty());
    ASSERT_FALSE(uploadProject(*ada, "site 075 made meanwhile").first.empty());

    Reply secondReply = page->get(first.next);
    ProjectsPage second = projectsOf(secondReply);
    EXPECT_EQ(second.status, 200);
    std::vector<std::string> expected(names.begin() + 50, names.begin() + 76);
    expected.push_back("site 075 made meanwhile");
    expected.insert(expected.end(), names.begin() + 76, names.begin() + 99);
    EXPECT_EQ(second.names, expected);
    EXPECT_NE(secondReply.body.find("id=\"first-projects\""), std::string::npos);
    ASSERT_FALSE(second.next.empty());
    ProjectsPage third = projectsOf(page->get(second.next));
    EXPECT_EQ(third.names, std::vector<std::string>(names.begin() + 99, names.end()));
    EXPECT_TRUE(third.next.empty());

    // A link whose key is not one shows the first page, and says so.
    for (const char* broken :
         {"/admin/?after=x&after_name=site&after_made=soon",
          "/admin/?after=&after_name=site&after_made=12", "/admin/?after=x&after_name=site"}) {
        Reply unknown = page->get(broken);
        EXPECT_EQ(unknown.status, 400) << broken;
        EXPECT_NE(unknown.body.find("id=\"unknown-page\""), std::string::npos) << broken;
        ProjectsPage shown = projectsOf(unknown);
        ASSERT_FALSE(shown.names.empty()) << broken;
        EXPECT_EQ(shown.names.front(), names[0]) << broken;
    }
}

TEST_P(AccountsPage, IsOffWithoutAStaffDomain) {
    ServerSettings off = settings;
    off.staffDomain.clear();
    TemporaryFolder folder;
    off.dataDir = folder.path;
    ASSERT_NO_FATAL_FAILURE(FreshDatabase(GetParam(), off.database));
    ExtraServer server(off);
    ASSERT_TRUE(server.started());
    TestClient c(server.base);
    Reply page = c.get("/admin/");
    EXPECT_EQ(page.status, 403);
    EXPECT_NE(page.body.find("--staff-domain"), std::string::npos);
    EXPECT_EQ(c.postForm("/admin/login", {{"email", kEmail}, {"password", kPassword}}).status, 403);
}

TEST_P(AccountsPage, InABrowserListsManagesAndRefusesWhatItMust) {
    // Ada's project has a snapshot of hers and one on top by Eve, of another domain, with whom
    // it is shared; Eve has an editor session, which opens nothing on the page.
    auto ada = signIn();
    auto eve = signIn(kOther, kOtherPassword);
    auto [project, first] = uploadProject(*ada, "Mall");
    ASSERT_EQ(sendFiles(*ada, first, {{"Mall.tsproj", std::string(3000, 'm')}}), 1);
    ASSERT_EQ(server->store().shareProject(project, server->store().findAccount(kOther)->id, clock),
              Store::ShareResult::Shared);
    auto [same, second] = uploadProject(*eve, "Mall", first);
    ASSERT_EQ(sendFiles(*eve, second, {{"Mall.tsproj", std::string(5120, 'e')}}), 1);
    const json expected = {
            {"owner", kEmail},
            {"snapshots",
             {{{"author", kOther}, {"size", "5.0 KiB"}, {"made_from", std::string(kEmail) + ", "}},
              {{"author", kEmail}, {"size", "2.9 KiB"}, {"made_from", "new project"}}}}};
    const std::string page = base + "/admin/";
    BrowserRun run;
    ASSERT_NO_FATAL_FAILURE(
            RunAccountsPageBrowser({"tour", page, kEmail, kPassword, kOther, kOtherPassword,
                                    valueOf(eve->cookie), "Mall", expected.dump()},
                                   run));
    ASSERT_EQ(run.status, 0) << run.errors;
    // What the page did, as the records have it.
    EXPECT_FALSE(server->store().findAccount("forged-removed@example.org"));
    EXPECT_FALSE(server->store().findAccount("forged-altered@example.org"));
    EXPECT_TRUE(parse(ada->get("/api/v1/app/project/list")).empty()); // deleted
    json printed = json::parse(run.output, nullptr, false);
    ASSERT_TRUE(printed.is_object()) << run.output;
    EXPECT_EQ(eve->get("/auth/ping").status, 401); // its new password ended its session
    TestClient evening(base);
    EXPECT_EQ(evening.postForm("/auth/login",
                               {{"email", kOther},
                                {"password", printed["new_password"].get<std::string>()}})
                      .status,
              200);
}

TEST_P(AccountsPage, InABrowserStaffSeeRolesAndOnlyAnAdministratorResetsPasswords) {
    ASSERT_EQ(server->addAccount("bob@example.org", "bob's password"),
              ContentServer::AddAccountResult::Added);
    ASSERT_EQ(server->addAccount(kOther, kOtherPassword), ContentServer::AddAccountResult::Added);
    BrowserRun run;
    ASSERT_NO_FATAL_FAILURE(RunAccountsPageBrowser({"roles", base + "/admin/", kEmail, kPassword,
                                                    "bob@example.org", "bob's password", kOther},
                                                   run));
    ASSERT_EQ(run.status, 0) << run.errors;
    // Eve's password was not changed by Bob's forged form; Bob is an administrator now.
    EXPECT_EQ(signIn(kOther, kOtherPassword)->get("/auth/ping").status, 200);
    EXPECT_TRUE(server->store().findAccount("bob@example.org")->administrator);
}

TEST_P(AccountsPage, InABrowserPagesEveryProjectSoThatChangesMeanwhileNeitherRepeatNorSkip) {
    // 105 projects of Eve's, by name without regard to case; the second tab of the script
    // deletes two of the first page and Eve's editor makes two more while the page is read.
    ASSERT_EQ(server->addAccount(kOther, kOtherPassword), ContentServer::AddAccountResult::Added);
    auto eve = signIn(kOther, kOtherPassword);
    json names = json::array();
    for (int i = 0; i < 105; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "%s %03d", i % 2 ? "Site" : "site", i);
        names.push_back(std::string(name) + (i == 49 ? " & Caf\xc3\xa9/?=#+%" : ""));
        ASSERT_FALSE(uploadProject(*eve, names.back().get<std::string>()).first.empty());
    }
    BrowserRun run;
    ASSERT_NO_FATAL_FAILURE(RunAccountsPageBrowser(
            {"paging", base + "/admin/", kEmail, kPassword, kOther, kOtherPassword, names.dump()},
            run));
    ASSERT_EQ(run.status, 0) << run.errors;
    json printed = json::parse(run.output, nullptr, false);
    ASSERT_TRUE(printed.is_object()) << run.output;
    EXPECT_EQ(printed["pages"], json({50, 50, 6}));
    // What the second tab and the editor did, as the records have it: 105 - 2 + 2.
    int listed = 0;
    for (std::optional<ProjectKey> after;;) {
        Page<ProjectSummary> page = server->store().listAllProjects(after, 50);
        listed += static_cast<int>(page.items.size());
        if (!page.nextOffset) break;
        after = ProjectKey{page.items.back().name, page.items.back().created, page.items.back().id};
    }
    EXPECT_EQ(listed, 105);
}

TESSARY_ON_BOTH_STORES(AccountsPage);

} // namespace
} // namespace Tarn::Server::Testing
