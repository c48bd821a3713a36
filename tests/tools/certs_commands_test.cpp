/*
 * Runs netpanelctl certs commands in-process, each test in a fresh temporary home. Certificates
 * made with the test certificate helpers are written as PKCS#12 or DER files, imported into the MY
 * and ROOT stores under home/certificates, and listed back as JSON and as text. Password-protected
 * files and malformed commands are checked for the expected exit statuses. SetUp creates the home
 * with mkdtemp, every Ctl call passes it first as --home, and TearDown resets the certificate
 * store root before deleting the folder.
 */
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <nlohmann/json.hpp>
#include <sstream>

#include "platform/certificate_store.h"
#include "tests/support/test_certificates.h"
#include "tools/netpanelctl.h"

namespace {

namespace fs = std::filesystem;

struct Result {
    int status;
    std::string out;
    std::string err;
};

class CertsCommands : public testing::Test {
  protected:
    // mkdtemp replaces XXXXXX with a unique suffix and creates the folder, giving each test its
    // own home. A failed ASSERT here stops the test before its body runs.
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "npcertsXXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        home_ = pattern;
    }
    void TearDown() override {
        // Clears the static certificate store root folder before that folder is deleted, so
        // nothing later in the process keeps this test's path.
        CertificateStore::SetRootFolder({});
        std::error_code ignored;
        fs::remove_all(home_, ignored);
    }
    Result Ctl(std::vector<std::string> args) {
        args.insert(args.begin(), {"--home", home_.string()});
        std::ostringstream out, err;
        const int status = RunNetpanelctl(args, out, err);
        return {status, out.str(), err.str()};
    }

    fs::path home_;
};

TEST_F(CertsCommands, ImportAndListBothStores) {
    const testcerts::Issued authority = testcerts::MakeAuthority("Demo CA");
    testcerts::Request request;
    request.subject = {{"CN", "alice"}};
    request.emailAltName = "alice@example.com";
    request.keyUsage = "digitalSignature";
    const testcerts::Issued alice = testcerts::Make(request, &authority);
    // Alice's PKCS#12 carries the friendly name Alice, and the authority is written as DER for the
    // --root import.
    ASSERT_TRUE(testcerts::WritePkcs12(home_ / "alice.p12", alice, "Alice"));
    ASSERT_TRUE(testcerts::WriteCertificate(home_ / "ca.der", authority, false));

    Result run = Ctl({"certs", "import", (home_ / "alice.p12").string()});
    ASSERT_EQ(run.status, 0) << run.err;
    run = Ctl({"certs", "import", (home_ / "ca.der").string(), "--root"});
    ASSERT_EQ(run.status, 0) << run.err;
    // The --root import creates ROOT under home/certificates.
    EXPECT_TRUE(fs::is_directory(home_ / "certificates" / "ROOT"));

    run = Ctl({"--json", "certs", "list", "MY"});
    ASSERT_EQ(run.status, 0) << run.err;
    nlohmann::json list = nlohmann::json::parse(run.out);
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0]["thumbprint"], testcerts::Thumbprint(alice));
    EXPECT_EQ(list[0]["subject"], "alice");
    EXPECT_EQ(list[0]["issuer"], "Demo CA");
    EXPECT_EQ(list[0]["email"], "alice@example.com");
    // The display text starts with the friendly name, then column padding and the issue date.
    EXPECT_EQ(list[0]["display"].get<std::string>().rfind("Alice   [Issued: ", 0), 0u);
    EXPECT_TRUE(list[0]["not_before"].is_string());
    EXPECT_TRUE(list[0]["not_after"].is_string());

    run = Ctl({"--json", "certs", "list", "root"});
    ASSERT_EQ(run.status, 0) << run.err;
    list = nlohmann::json::parse(run.out);
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0]["display"], "Demo CA");
    // The authority's entry shows as Demo CA, and its email is null.
    EXPECT_TRUE(list[0]["email"].is_null());

    run = Ctl({"certs", "list", "ROOT"});
    // Text listing prints one line per certificate: the thumbprint, two spaces, then the display
    // text.
    EXPECT_EQ(run.out, testcerts::Thumbprint(authority) + "  Demo CA\n");
}

TEST_F(CertsCommands, RefusesUnreadableFilesAndBadUsage) {
    const testcerts::Issued authority = testcerts::MakeAuthority("Demo CA");
    // The file is protected with password pw. Import supplies none, so it fails with status 1 and
    // an error that names the password.
    ASSERT_TRUE(testcerts::WritePkcs12(home_ / "locked.p12", authority, "CA", "pw"));
    Result run = Ctl({"certs", "import", (home_ / "locked.p12").string()});
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.err.find("password"), std::string::npos) << run.err;
    run = Ctl({"certs", "import", (home_ / "locked.p12").string(), "--root"});
    EXPECT_EQ(run.status, 1);
    // Neither failed import leaves anything in MY: that folder is either absent or empty.
    EXPECT_FALSE(fs::exists(home_ / "certificates" / "MY") &&
                 !fs::is_empty(home_ / "certificates" / "MY"));
    run = Ctl({"--json", "certs", "list", "MY"});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(nlohmann::json::parse(run.out), nlohmann::json::array());

    // An unknown store name, a missing file and a missing subcommand are usage errors, status 2.
    EXPECT_EQ(Ctl({"certs", "list", "CA"}).status, 2);
    EXPECT_EQ(Ctl({"certs", "import"}).status, 2);
    EXPECT_EQ(Ctl({"certs"}).status, 2);
}

}  // namespace
