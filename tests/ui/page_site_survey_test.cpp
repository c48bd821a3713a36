#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <QHeaderView>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>

#include "adapter/nic.h"
#include "adapter/nic_events.h"
#include "platform/trace.h"
#include "tests/ui/app_fixture.h"
#include "ui/controls/lumo_list_ctrl.h"
#include "ui/dialog_ids.h"
#include "ui/dialogs/security_sheet_entry.h"
#include "ui/pages/page_site_survey.h"
#include "ui/pt560_sheet.h"

namespace {

// One KA-410 and networks that probe the signal and rate columns; the timeline adds a network
// later that only a Rescan shows before the next periodic scan.
constexpr char kSignalMachine[] = R"({
  "os": "xp",
  "adapters": [ { "model": "KA-410", "mac": "00:0B:6B:12:34:56" } ],
  "networks": [
    { "ssid": "Strong", "bssid": "00:0F:66:00:00:11", "channel": 11, "band": "b", "rssi": -10 },
    { "ssid": "Faint", "bssid": "00:0F:66:00:00:12", "channel": 10, "band": "g", "rssi": -127 },
    { "ssid": "Edge", "bssid": "00:0F:66:00:00:13", "channel": 4, "band": "b", "rssi": -95 },
    { "ssid": "Cell", "bssid": "02:0F:66:00:00:14", "channel": 7, "mode": "adhoc", "band": "b",
      "rssi": -40 }
  ],
  "timeline": [
    { "at_ms": 15000, "add_network": { "ssid": "Late", "bssid": "00:0F:66:00:00:15",
                                       "channel": 2, "rssi": -60 } }
  ]
})";

class SiteSurveyPageTest : public ::testing::Test {
  protected:
    ~SiteSurveyPageTest() override { SetSecuritySheetRunner({}); }

    // Starts the program and lets the first scan fill the list.
    void Start(const std::string& machineJson = {}) {
        ASSERT_EQ(fixture_.Start(machineJson), CPT560UTLApp::StartResult::kRun)
            << fixture_.App().GetError();
        Run(12000);
        sheet().show();
    }
    CPT560Sheet& sheet() { return *fixture_.App().GetSheet(); }
    CNIC& adapter() { return *sheet().GetCurrentAdapter(); }
    CPageSiteSurvey& page() { return sheet().GetPageSiteSurvey(); }
    CLumoListCtrl* list() { return FindDialogControlAs<CLumoListCtrl>(&page(), 1076); }
    QPushButton* button(int id) { return FindDialogControlAs<QPushButton>(&page(), id); }
    void Run(DWORD ms) { fixture_.Run(ms); }

    QTreeWidgetItem* Row(const QString& ssid) {
        const QList<QTreeWidgetItem*> rows = list()->findItems(ssid, Qt::MatchExactly, 0);
        return rows.size() == 1 ? rows[0] : nullptr;
    }
    void Select(const QString& ssid) {
        QTreeWidgetItem* row = Row(ssid);
        ASSERT_NE(row, nullptr) << ssid.toStdString();
        list()->setCurrentItem(row);
    }
    void JoinRow(const QString& ssid) {
        Select(ssid);
        QTest::mouseClick(button(1089), Qt::LeftButton);
    }
    // Stores profiles so that they end up in the store in the order given.
    void StoreInOrder(std::vector<CNICProfile> profiles) {
        for (auto it = profiles.rbegin(); it != profiles.rend(); ++it)
            ASSERT_GE(adapter().SaveProfile(*it, -1), 0);
    }
    CNICProfile Profile(const std::string& name, const std::string& ssid, int mode, BOOL wep) {
        CNICProfile profile(adapter().GetModelType());
        profile.m_strProfileName = name;
        profile.m_strSSID = ssid;
        profile.m_nNetworkMode = mode;
        profile.m_bUsePrivacy = wep;
        if (wep)
            profile.SetKey(0, TRUE, "demo1");
        return profile;
    }
    std::vector<std::string> StoredNames() {
        std::vector<std::string> names;
        for (int i = 0; i < adapter().GetProfileCount(); ++i)
            names.push_back(adapter().GetProfile(i).m_strProfileName);
        return names;
    }

    AppFixture fixture_;
};

TEST_F(SiteSurveyPageTest, RowsShowChannelSignalAndRatesOfEveryNetworkAndRescanFindsNewOnes) {
    Start(kSignalMachine);
    ASSERT_EQ(list()->columnCount(), 7);
    EXPECT_EQ(list()->headerItem()->text(5), QStringLiteral("Signal"));
    const QString bRates = QStringLiteral("1/2/5.5/11 Mbps");
    const QString gRates = QStringLiteral("1/2/5.5/11/6/9/12/18/24/36/48/54 Mbps");
    struct Expected {
        const char* ssid;
        const char* channel;
        const char* signal;
        QString rates;
    };
    const Expected expected[] = {
        {"Strong", "11", "100%", bRates},
        {"Faint", "10", "38%", gRates},
        {"Edge", "4", "55%", bRates},
        {"Cell", "7", "", bRates},  // ad hoc cells show no signal
    };
    ASSERT_EQ(list()->topLevelItemCount(), 4);
    for (int i = 0; i < 4; ++i) {
        const QTreeWidgetItem* row = list()->topLevelItem(i);
        SCOPED_TRACE(expected[i].ssid);
        // Scan-list order, the channel the network is really on (the KA-410 keeps its own
        // channel word in the frequency field).
        EXPECT_EQ(row->text(0), QLatin1String(expected[i].ssid));
        EXPECT_EQ(row->text(2), QLatin1String(expected[i].channel));
        EXPECT_EQ(row->text(5), QLatin1String(expected[i].signal));
        EXPECT_EQ(row->text(6), expected[i].rates);
    }
    // Every column is at least as wide as its header.
    for (int column = 0; column < 7; ++column)
        EXPECT_GE(list()->columnWidth(column), list()->header()->sectionSizeHint(column));

    // The network that appears later is listed once a Rescan's scan completes.
    Run(4000);
    EXPECT_EQ(Row(QStringLiteral("Late")), nullptr);
    QTest::mouseClick(button(1100), Qt::LeftButton);
    Run(CPageSiteSurvey::kRescanSettleMs + 1500);
    ASSERT_NE(Row(QStringLiteral("Late")), nullptr);
    EXPECT_EQ(Row(QStringLiteral("Late"))->text(2), QStringLiteral("2"));
}

// An open network no profile knows is joined at once: a new profile named from the network type
// and the SSID is stored and applied, and the Configuration page comes to the front; the
// adapter then associates with it.
TEST_F(SiteSurveyPageTest, OpenUnknownNetworkIsJoinedWithoutQuestions) {
    Start();
    int sheets = 0;
    SetSecuritySheetRunner([&](QWidget*, CNICProfile&, const SecuritySheetRequest&) {
        ++sheets;
        return true;
    });
    struct Case {
        const char* ssid;
        bool doubleClick;
        const char* name;
        int mode;
        int channel;
    };
    const Case cases[] = {
        {"Lobby", false, "<Infra> \"Lobby\"", kNetworkModeInfrastructure, 1},
        {"Gamers", true, "<Adhoc> \"Gamers\"", kNetworkModeAdHoc, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.ssid);
        sheet().GetTabs().setCurrentIndex(CPT560Sheet::kPageSiteSurvey);
        const int before = adapter().GetProfileCount();
        if (c.doubleClick) {
            Select(QString::fromLatin1(c.ssid));
            QTreeWidgetItem* row = Row(QString::fromLatin1(c.ssid));
            const QRect rect = list()->visualItemRect(row);
            QTest::mouseClick(list()->viewport(), Qt::LeftButton, {}, rect.center());
            QTest::mouseDClick(list()->viewport(), Qt::LeftButton, {}, rect.center());
        } else {
            JoinRow(QString::fromLatin1(c.ssid));
        }
        ASSERT_EQ(adapter().GetProfileCount(), before + 1);
        const CNICProfile& stored = adapter().GetProfile(0);
        EXPECT_EQ(stored.m_strProfileName, c.name);
        EXPECT_EQ(stored.m_strSSID, c.ssid);
        EXPECT_EQ(stored.m_nNetworkMode, c.mode);
        EXPECT_EQ(stored.m_ucChannel, c.channel);
        EXPECT_FALSE(stored.m_bUsePrivacy);
        EXPECT_FALSE(stored.IsWPAEnabled());
        EXPECT_EQ(stored.m_nNICType, adapter().GetModelType());
        EXPECT_EQ(adapter().GetCurrentProfile().m_strProfileName, c.name);
        EXPECT_EQ(sheet().GetTabs().currentIndex(), CPT560Sheet::kPageConfig);
        EXPECT_EQ(page().GetJoinProfile().m_strProfileName, c.name);
    }
    EXPECT_EQ(sheets, 0);
    // The last join was the ad hoc cell; join Lobby again (the stored profile now matches, nothing
    // new is stored) and the adapter associates with it.
    sheet().GetTabs().setCurrentIndex(CPT560Sheet::kPageSiteSurvey);
    const int count = adapter().GetProfileCount();
    JoinRow(QStringLiteral("Lobby"));
    EXPECT_EQ(adapter().GetProfileCount(), count);
    Run(5000);
    const AdapterSnapshot snapshot = sheet().GetCurrentSnapshot();
    EXPECT_TRUE(snapshot.IsConnected());
    EXPECT_EQ(snapshot.ssid, "Lobby");
}

// Candidates share the SSID and network type; the one whose security settings fit is the match,
// otherwise the last candidate is adapted to the network. The matching step leaves its traces.
TEST_F(SiteSurveyPageTest, StoredProfileMatchesOrTheLaterCandidateIsAdapted) {
    Start();
    struct Case {
        const char* label;
        BOOL firstWEP;
        BOOL secondWEP;
        const char* joined;
        std::vector<std::string> traces;
    };
    const Case cases[] = {
        {"the profile with security off matches",
         TRUE,
         FALSE,
         "Second",
         {"Is profile\"First\" matched?\n", "Profile\"First\" is liked.\n",
          "Is profile\"Second\" matched?\n", "Find matched profile\"Second\"\n"}},
        {"the first one matches and ends the search",
         FALSE,
         FALSE,
         "First",
         {"Is profile\"First\" matched?\n", "Find matched profile\"First\"\n"}},
        {"neither fits: the later one is adapted",
         TRUE,
         TRUE,
         "Second",
         {"Is profile\"First\" matched?\n", "Profile\"First\" is liked.\n",
          "Is profile\"Second\" matched?\n", "Profile\"Second\" is liked.\n"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        while (adapter().GetProfileCount() > 0)
            adapter().DeleteProfile(adapter().GetProfile(0));
        // A profile of another network type and one of another SSID are never candidates.
        StoreInOrder({Profile("Other type", "Lobby", kNetworkModeAdHoc, FALSE),
                      Profile("First", "Lobby", kNetworkModeInfrastructure, c.firstWEP),
                      Profile("Case", "lobby", kNetworkModeInfrastructure, FALSE),
                      Profile("Second", "Lobby", kNetworkModeInfrastructure, c.secondWEP)});
        std::vector<std::string> traces;
        SetTraceCapture([&](std::string_view text) {
            if (text.find("rofile\"") != std::string_view::npos)
                traces.emplace_back(text);
        });
        JoinRow(QStringLiteral("Lobby"));
        SetTraceCapture({});
        EXPECT_EQ(traces, c.traces);
        EXPECT_EQ(page().GetJoinProfile().m_strProfileName, c.joined);
        EXPECT_FALSE(page().GetJoinProfile().m_bUsePrivacy);
        EXPECT_EQ(adapter().GetCurrentProfile().m_strProfileName, c.joined);
        // The store holds the joined profile with security off, and nothing new.
        EXPECT_EQ(adapter().GetProfileCount(), 4);
        for (int i = 0; i < adapter().GetProfileCount(); ++i) {
            if (adapter().GetProfile(i).m_strProfileName == c.joined) {
                EXPECT_FALSE(adapter().GetProfile(i).m_bUsePrivacy);
            }
        }
    }
}

// An ad hoc cell's channel replaces the adapted profile's; an infrastructure profile keeps its own.
TEST_F(SiteSurveyPageTest, AdHocChannelOverridesTheAdaptedProfile) {
    Start();
    CNICProfile cell = Profile("My cell", "Gamers", kNetworkModeAdHoc, TRUE);
    cell.m_ucChannel = 11;
    CNICProfile lobby = Profile("My lobby", "Lobby", kNetworkModeInfrastructure, TRUE);
    lobby.m_ucChannel = 9;
    StoreInOrder({cell, lobby});
    JoinRow(QStringLiteral("Gamers"));
    EXPECT_EQ(page().GetJoinProfile().m_strProfileName, "My cell");
    EXPECT_EQ(page().GetJoinProfile().m_ucChannel, 3);
    sheet().GetTabs().setCurrentIndex(CPT560Sheet::kPageSiteSurvey);
    JoinRow(QStringLiteral("Lobby"));
    EXPECT_EQ(page().GetJoinProfile().m_strProfileName, "My lobby");
    EXPECT_EQ(page().GetJoinProfile().m_ucChannel, 9);
}

// A protected network always shows the security sheet, even when a stored profile matches; only
// OK with security left on stores and applies.
TEST_F(SiteSurveyPageTest, ProtectedNetworkAlwaysAsksAndOnlyOKWithSecurityStores) {
    Start();
    StoreInOrder({Profile("Workshop", "Workshop", kNetworkModeInfrastructure, TRUE)});
    struct Case {
        const char* label;
        bool ok;
        bool securityOn;
        bool stored;
    };
    const Case cases[] = {
        {"Cancel", false, true, false},
        {"OK with security off", true, false, false},
        {"OK with security on", true, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        sheet().GetTabs().setCurrentIndex(CPT560Sheet::kPageSiteSurvey);
        const CNICProfile before = adapter().GetCurrentProfile();
        const CNICProfile storedBefore = adapter().GetProfile(0);
        int sheets = 0;
        SecuritySheetRequest seen;
        SetSecuritySheetRunner(
            [&](QWidget*, CNICProfile& profile, const SecuritySheetRequest& request) {
                ++sheets;
                seen = request;
                EXPECT_TRUE(profile.m_bUsePrivacy);
                EXPECT_FALSE(profile.IsWPAEnabled());
                profile.m_bUsePrivacy = c.securityOn ? TRUE : FALSE;
                profile.m_ucChannel = 5;  // an edit the sheet made
                return c.ok;
            });
        JoinRow(QStringLiteral("Workshop"));
        EXPECT_EQ(sheets, 1);
        EXPECT_EQ(seen.title, QStringLiteral("Privacy Configuration"));
        EXPECT_TRUE(seen.wpaCapable);
        EXPECT_FALSE(seen.openedByCheckBox);
        EXPECT_EQ(adapter().GetProfileCount(), 1);
        EXPECT_EQ(adapter().GetProfile(0).m_ucChannel, c.stored ? 5 : storedBefore.m_ucChannel);
        if (c.stored) {
            EXPECT_EQ(adapter().GetCurrentProfile().m_strProfileName, "Workshop");
            EXPECT_EQ(adapter().GetCurrentProfile().m_ucChannel, 5);
            EXPECT_EQ(sheet().GetTabs().currentIndex(), CPT560Sheet::kPageConfig);
        } else {
            EXPECT_TRUE(adapter().GetCurrentProfile() == before);
            EXPECT_EQ(sheet().GetTabs().currentIndex(), CPT560Sheet::kPageSiteSurvey);
        }
    }
}

// The WPA offer of a network becomes the key method, authentication mode, 802.1X flag and
// encryption of a profile that did not match; a matching profile keeps its own method.
TEST(SiteSurveyJoin, WPAOfferMapsToKeyMethodAuthenticationAndCipher) {
    struct Case {
        const char* label;
        int mode;
        DWORD auth;
        DWORD cipher;
        bool matched;
        int authMode;
        int keyMethod;
        BOOL ieee8021x;
        int encryption;
    };
    const Case cases[] = {
        {"802.1X", kNetworkModeInfrastructure, kWPAAuth8021X, kWPACipherTKIP, false, 3, 4, TRUE, 4},
        {"802.1X and PSK", kNetworkModeInfrastructure, kWPAAuth8021X | kWPAAuthPSK,
         kWPACipherTKIP | kWPACipherAES, false, 3, 4, TRUE, 6},
        {"PSK", kNetworkModeInfrastructure, kWPAAuthPSK, kWPACipherAES, false, 4, 7, TRUE, 6},
        {"ad hoc WPA", kNetworkModeAdHoc, kWPAAuthAdHoc, kWPACipherTKIP, false, 5, 7, FALSE, 4},
        {"no key management", kNetworkModeInfrastructure, 0, 0, false, 4, 7, TRUE, 4},
        {"matched keeps its method", kNetworkModeInfrastructure, kWPAAuth8021X, kWPACipherAES, true,
         1, 2, FALSE, 6},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        CNICProfile profile;
        profile.m_bUsePrivacy = TRUE;
        profile.SetWPAAuthenticationMode(1);
        profile.SetKeyMethod(kKeyMethodPEAPGTC);
        profile.Set8021XEnabled(FALSE);
        SurveyJoinTarget target;
        target.mode = c.mode;
        target.privacy = TRUE;
        target.wpa = TRUE;
        target.wpaAuthMask = c.auth;
        target.wpaCipherMask = c.cipher;
        CPageSiteSurvey::ApplyWPAOffer(target, c.matched, profile);
        EXPECT_TRUE(profile.IsWPAEnabled());
        EXPECT_EQ(profile.GetWPAAuthenticationMode(), c.authMode);
        EXPECT_EQ(profile.GetKeyMethod(), c.keyMethod);
        EXPECT_EQ(profile.Is8021XEnabled(), c.ieee8021x);
        EXPECT_EQ(profile.GetEncryptionStatus(), c.encryption);
    }
    // A protected network without a WPA element turns WPA off.
    CNICProfile profile;
    profile.SetWPAEnabled(TRUE);
    SurveyJoinTarget wep;
    wep.privacy = TRUE;
    CPageSiteSurvey::ApplyWPAOffer(wep, false, profile);
    EXPECT_FALSE(profile.IsWPAEnabled());
}

// Joining the demo's WPA-PSK and WPA-EAP networks hands the sheet a profile set up for them.
TEST_F(SiteSurveyPageTest, WPANetworksReachTheSheetSetUpForTheirOffer) {
    Start();
    struct Case {
        const char* ssid;
        int authMode;
        int keyMethod;
        int encryption;
    };
    const Case cases[] = {{"HomeNet", 4, 7, 6}, {"CorpNet", 3, 4, 4}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.ssid);
        CNICProfile seen;
        SetSecuritySheetRunner([&](QWidget*, CNICProfile& profile, const SecuritySheetRequest&) {
            seen = profile;
            return false;
        });
        JoinRow(QString::fromLatin1(c.ssid));
        EXPECT_EQ(seen.m_strProfileName, std::string("<Infra> \"") + c.ssid + "\"");
        EXPECT_TRUE(seen.m_bUsePrivacy);
        EXPECT_TRUE(seen.IsWPAEnabled());
        EXPECT_EQ(seen.GetWPAAuthenticationMode(), c.authMode);
        EXPECT_EQ(seen.GetKeyMethod(), c.keyMethod);
        EXPECT_EQ(seen.GetEncryptionStatus(), c.encryption);
    }
    EXPECT_EQ(adapter().GetProfileCount(), 0);
}

// Without a selection, or while wireless zero configuration holds the adapter, Join does nothing.
TEST_F(SiteSurveyPageTest, JoinNeedsASelectionAndAnAdapterTheProgramControls) {
    Start();
    SetSecuritySheetRunner([](QWidget*, CNICProfile&, const SecuritySheetRequest&) {
        ADD_FAILURE() << "no sheet expected";
        return false;
    });
    list()->clearSelection();
    list()->setCurrentItem(nullptr);
    QTest::mouseClick(button(1089), Qt::LeftButton);
    EXPECT_EQ(adapter().GetProfileCount(), 0);

    ASSERT_TRUE(adapter().SetWZCControl(TRUE));
    Run(2000);
    EXPECT_FALSE(button(1089)->isEnabled());
    Select(QStringLiteral("Lobby"));
    page().Join();
    EXPECT_EQ(adapter().GetProfileCount(), 0);

    ASSERT_TRUE(adapter().SetWZCControl(FALSE));
    Run(2000);
    EXPECT_TRUE(button(1089)->isEnabled());
    page().Join();
    EXPECT_EQ(adapter().GetProfileCount(), 1);
}

}  // namespace
