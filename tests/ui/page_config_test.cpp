// The Configuration page: its value <-> text conventions, the ad hoc channel table, the state line,
// the network-type switch memory, the history graph, and the page's actions and timers, driven on
// a host whose snapshot the test writes (virtual clock, in-memory store) and on the demo machine.
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>

#include "adapter/ndis_wlan.h"
#include "adapter/nic.h"
#include "platform/clock.h"
#include "platform/message_loop.h"
#include "platform/os_version.h"
#include "platform/registry_api.h"
#include "tests/ui/app_fixture.h"
#include "tests/ui/ui_fakes.h"
#include "ui/controls/status_history_graph.h"
#include "ui/dialog_ids.h"
#include "ui/dialogs/security_sheet_entry.h"
#include "ui/pages/adhoc_channel_domains.h"
#include "ui/pages/config_page_text.h"
#include "ui/pages/network_type_switch.h"
#include "ui/pages/page_config.h"
#include "ui/pt560_sheet.h"
#include "ui/sheet_host.h"

namespace {

// ---- Texts and tables ---------------------------------------------------------------------------

TEST(ConfigPageText, RateTextsBothWays) {
    // Rates are bytes in units of 500 kbit/s, so 2 shows as 1 Mbps, 11 as 5.5 Mbps and 255 as
    // 127.5 Mbps, and 0 shows as "Auto". Each text parses back to its byte when it is the selected
    // item.
    const struct {
        BYTE rate;
        const char* text;
    } shown[] = {{0, "Auto"},     {2, "1 Mbps"},    {11, "5.5 Mbps"},
                 {22, "11 Mbps"}, {108, "54 Mbps"}, {255, "127.5 Mbps"}};
    for (const auto& c : shown) {
        EXPECT_EQ(RateText(c.rate), QString::fromLatin1(c.text)) << int(c.rate);
        EXPECT_EQ(RateFromText(QString::fromLatin1(c.text), true), c.rate) << c.text;
    }
    // The status field shows the bare number, and nothing at all for 0.
    EXPECT_EQ(CurrentRateText(11), QStringLiteral("5.5"));
    EXPECT_EQ(CurrentRateText(108), QStringLiteral("54"));
    EXPECT_TRUE(CurrentRateText(0).isEmpty());

    // Texts that name no rate store 0 ("Auto").
    const struct {
        const char* text;
        bool selected;
    } automatic[] = {{"5.5 Mbps", false}, {"", true},         {"54", true},
                     {"54 mbps", true},   {"abc Mbps", true}, {"200 Mbps", true},
                     {"5.25 Mbps", true}, {"-1 Mbps", true}};
    for (const auto& c : automatic)
        EXPECT_EQ(RateFromText(QString::fromLatin1(c.text), c.selected), 0) << c.text;
}

TEST(ConfigPageText, ChannelsQualityAndUnnamedProfiles) {
    EXPECT_EQ(ChannelText(6), QStringLiteral("6"));
    EXPECT_TRUE(ChannelText(0).isEmpty());
    // The text is parsed only when the second argument is true; otherwise, or for an empty text,
    // the channel is 1.
    EXPECT_EQ(ChannelFromText(QStringLiteral("11"), true), 11);
    EXPECT_EQ(ChannelFromText(QStringLiteral("11"), false), 1);
    EXPECT_EQ(ChannelFromText(QString(), true), 1);

    // The thresholds match the tray icons: 60-100 is Good, 30-59 Fair, 1-29 Poor, and 0 or above
    // 100 gives Not Applicable.
    const struct {
        int percent;
        const char* text;
    } quality[] = {{100, "Good(100%)"},    {60, "Good(60%)"},     {59, "Fair(59%)"},
                   {45, "Fair(45%)"},      {30, "Fair(30%)"},     {29, "Poor(29%)"},
                   {1, "Poor(1%)"},        {0, "Not Applicable"}, {101, "Not Applicable"},
                   {255, "Not Applicable"}};
    for (const auto& c : quality)
        EXPECT_EQ(QualityText(c.percent), QString::fromLatin1(c.text)) << c.percent;

    EXPECT_EQ(UnnamedProfileName(kNetworkModeAdHoc, QStringLiteral("lab")),
              QStringLiteral("<Adhoc> \"lab\""));
    EXPECT_EQ(UnnamedProfileName(kNetworkModeInfrastructure, QStringLiteral("Office")),
              QStringLiteral("<Infra> \"Office\""));
    // A percent sign in the SSID is text, not a conversion.
    EXPECT_EQ(UnnamedProfileName(kNetworkModeInfrastructure, QStringLiteral("100%s")),
              QStringLiteral("<Infra> \"100%s\""));
}

TEST(AdHocChannelDomains, ChannelSetsByDomainCode) {
    // range builds the inclusive list from first to last.
    const auto range = [](BYTE first, BYTE last) {
        std::vector<BYTE> out;
        for (int c = first; c <= last; ++c)
            out.push_back(static_cast<BYTE>(c));
        return out;
    };
    // Each domain code maps to its ad hoc channels, and codes absent from the table, such as 0x99,
    // give an empty list. The code is a WORD, so values above a byte, such as 0x0130, are looked
    // up too.
    const struct {
        WORD code;
        std::vector<BYTE> channels;
    } cases[] = {
        {0x07, {5, 6, 7}},    {0x00, range(1, 14)}, {0x40, range(1, 14)},
        {0x03, range(1, 13)}, {0x42, range(1, 13)}, {0x08, range(1, 13)},
        {0x10, range(1, 11)}, {0x48, range(1, 11)}, {0x32, range(10, 13)},
        {0x49, range(1, 13)}, {0x60, {}},           {0x67, {}},
        {0x99, {}},           {0x31, {}},           {0x0130, range(1, 13)},
    };
    for (const auto& c : cases)
        EXPECT_EQ(AdHocChannels(c.code), c.channels) << std::hex << c.code;
    // The table holds 35 domains.
    EXPECT_EQ(kAdHocDomains.size(), 35u);
    // 2484 MHz is channel 14, even though it lies 12 MHz above channel 13 at 2472 and not 5 MHz.
    EXPECT_EQ(ChannelOfFrequency(2484), 14);
    EXPECT_EQ(ChannelOfFrequency(2472), 13);
}

TEST(ConfigPageText, StateLine) {
    const QString connection = QStringLiteral("<Infrastructure> - Office - 00:11:22:33:44:55");
    const QString none = QStringLiteral("No connection to network");
    // Builds an input for SSID Office with BSSID 00:11:22:33:44:55. The supplicant command
    // defaults to 1 and WZC control to off.
    const auto input = [](bool connected, bool dot1x, std::optional<int> status, int command = 1,
                          bool wzc = false) {
        StateLineInput in;
        in.connected = connected;
        in.ssid = QStringLiteral("Office");
        in.bssid = QStringLiteral("00:11:22:33:44:55");
        in.dot1xEnabled = dot1x;
        in.authStatus = status;
        in.supplicantCommand = command;
        in.wzcControl = wzc;
        return in;
    };
    // 802.1X statuses 1-6 each give their own message, whether or not the link is up. Status 7
    // shows the connection when connected. When disconnected, status 7 gives "No connection" for
    // command 1 and "Try to authenticate..." for command 2.
    const struct {
        StateLineInput in;
        QString line;
    } cases[] = {
        {input(true, false, std::nullopt), connection},
        {input(false, false, std::nullopt), none},
        // Without 802.1X the supplicant's word does not count.
        {input(true, false, 1), connection},
        {input(true, true, 1), QStringLiteral("Authentication failed!")},
        {input(false, true, 1), QStringLiteral("Authentication failed!")},
        {input(true, true, 2), QStringLiteral("Try to authenticate...")},
        {input(true, true, 3), QStringLiteral("Start 802.1x authentication...")},
        {input(true, true, 4), QStringLiteral("Start 802.1x authentication...")},
        {input(true, true, 5), QStringLiteral("Authentication needs credentials!")},
        {input(true, true, 6), QStringLiteral("Authenticating...")},
        {input(true, true, 7), connection},
        {input(false, true, 7, 1), none},
        {input(false, true, 7, 2), QStringLiteral("Try to authenticate...")},
        // Nothing reported yet, or wireless zero configuration authenticates: the connection.
        {input(true, true, 0), connection},
        {input(true, true, std::nullopt), connection},
        {input(true, true, 6, 1, true), connection},
        {input(false, true, 6, 1, true), none},
    };
    for (size_t i = 0; i < std::size(cases); ++i)
        EXPECT_EQ(StateLine(cases[i].in), cases[i].line) << "case " << i;

    // The same input with infrastructure false is labelled <Ad-Hoc>.
    StateLineInput adHoc = input(true, false, std::nullopt);
    adHoc.infrastructure = false;
    EXPECT_EQ(StateLine(adHoc), QStringLiteral("<Ad-Hoc> - Office - 00:11:22:33:44:55"));
}

// ---- Network type switch memory -----------------------------------------------------------------

CNICProfile WPAProfile(int keyMethod, int authMode, bool dot1x) {
    // A profile with privacy and WPA on, the given key method and WPA authentication mode, and
    // 802.1X on or off.
    CNICProfile p;
    p.m_bUsePrivacy = TRUE;
    p.SetWPAEnabled(TRUE);
    p.Set8021XEnabled(dot1x ? TRUE : FALSE);
    p.SetKeyMethod(keyMethod);
    p.SetWPAAuthenticationMode(authMode);
    return p;
}

TEST(NetworkTypeSwitch, PreSharedKeyBecomesWPANoneInAdHocAndComesBack) {
    // In these tests, a second argument of true moves to ad hoc and false moves to infrastructure;
    // a third argument of false means security is off.
    NetworkTypeSwitch memory;
    CNICProfile p = WPAProfile(kKeyMethodPSK, 4, true);
    // PSK with mode 4 becomes mode 5 in ad hoc and saves the old settings. Going back restores
    // mode 4, PSK, WPA and 802.1X.
    memory.OnNetworkTypeChanged(p, true, true);
    EXPECT_EQ(p.GetWPAAuthenticationMode(), 5);
    EXPECT_TRUE(p.IsWPAEnabled());
    EXPECT_TRUE(memory.IsSaved());
    memory.OnNetworkTypeChanged(p, false, true);
    EXPECT_EQ(p.GetWPAAuthenticationMode(), 4);
    EXPECT_EQ(p.GetKeyMethod(), kKeyMethodPSK);
    EXPECT_TRUE(p.IsWPAEnabled());
    EXPECT_TRUE(p.Is8021XEnabled());
}

TEST(NetworkTypeSwitch, OtherMethodsAreSwitchedOffInAdHocAndRestored) {
    NetworkTypeSwitch memory;
    CNICProfile p = WPAProfile(kKeyMethodPEAPMSCHAPv2, 3, true);
    // Any other key method turns WPA off with mode 0 in ad hoc, and going back restores method and
    // mode 3.
    memory.OnNetworkTypeChanged(p, true, true);
    EXPECT_FALSE(p.IsWPAEnabled());
    EXPECT_EQ(p.GetWPAAuthenticationMode(), 0);
    memory.OnNetworkTypeChanged(p, false, true);
    EXPECT_TRUE(p.IsWPAEnabled());
    EXPECT_EQ(p.GetKeyMethod(), kKeyMethodPEAPMSCHAPv2);
    EXPECT_EQ(p.GetWPAAuthenticationMode(), 3);

    // Forgotten memory (another profile picked) restores nothing.
    memory.OnNetworkTypeChanged(p, true, true);
    // Clear drops the saved settings, so the return to infrastructure leaves WPA off.
    memory.Clear();
    memory.OnNetworkTypeChanged(p, false, true);
    EXPECT_FALSE(p.IsWPAEnabled());
}

TEST(NetworkTypeSwitch, WPAWithout8021XGains8021XInInfrastructureAndSecurityOffForgets) {
    NetworkTypeSwitch memory;
    CNICProfile p = WPAProfile(kKeyMethodPSK, 5, false);
    // Without saved settings, a switch to infrastructure turns on 802.1X and changes mode 5 to 4.
    memory.OnNetworkTypeChanged(p, false, true);
    EXPECT_TRUE(p.Is8021XEnabled());
    EXPECT_EQ(p.GetWPAAuthenticationMode(), 4);

    CNICProfile q = WPAProfile(kKeyMethodPSK, 4, true);
    // With security off, nothing is saved and the profile keeps mode 4.
    memory.OnNetworkTypeChanged(q, true, false);
    EXPECT_FALSE(memory.IsSaved());
    EXPECT_EQ(q.GetWPAAuthenticationMode(), 4);
}

// ---- History graph ------------------------------------------------------------------------------

TEST(StatusHistoryGraph, ScaleAndLegendNumbers) {
    // RoundScale rounds the peak up to 1, 2 or 5 times a power of ten, with 10 as the minimum: 11
    // becomes 20 and 2160000 becomes 5000000. 0xFFFFFFFF stays as it is, because no larger DWORD
    // exists.
    const struct {
        DWORD peak;
        DWORD top;
    } scales[] = {{0, 10},    {7, 10},          {10, 10},           {11, 20},
                  {150, 200}, {420000, 500000}, {2160000, 5000000}, {0xFFFFFFFF, 0xFFFFFFFF}};
    for (const auto& c : scales)
        EXPECT_EQ(CStatusHistoryGraph::RoundScale(c.peak), c.top) << c.peak;
    const struct {
        DWORD value;
        const char* text;
    } counts[] = {{950, "950"},     {9999, "9999"},    {12500, "12.5k"}, {10000, "10k"},
                  {420000, "420k"}, {2160000, "2.2M"}, {5000000, "5M"}};
    for (const auto& c : counts)
        EXPECT_EQ(CStatusHistoryGraph::CompactCount(c.value), QString::fromLatin1(c.text));
}

TEST(StatusHistoryGraph, KeepsAsManySignalValuesAsTheRingHoldsAndDraws) {
    CStatusHistoryGraph graph;
    // Six samples carry signals 0 to 100 in steps of 20, and only the last four are kept. The
    // second list is RX, whose last value 40 sets a scale top of 50.
    for (int i = 0; i < 6; ++i)
        graph.AddSample({1, 2, 3, 4}, {5, 6, 7, 40}, 20 * i);
    EXPECT_EQ(graph.GetSignalHistory(), (std::deque<int>{40, 60, 80, 100}));
    EXPECT_EQ(graph.GetScaleTop(), 50u);
    EXPECT_TRUE(graph.accessibleDescription().contains(QStringLiteral("RX 40")));
    graph.resize(graph.sizeHint());
    const QImage image = graph.grab().toImage();
    // Clear empties the signal history and changes the drawing compared with the grab taken before
    // it.
    graph.Clear();
    EXPECT_TRUE(graph.GetSignalHistory().empty());
    EXPECT_NE(image, graph.grab().toImage());
}

// ---- The page on a scripted host ----------------------------------------------------------------

// An adapter object that is never attached: its store lives in memory, and applying a profile is
// recorded instead of reaching a driver.
class RecordingNIC : public CNIC {
  public:
    // Records each applied profile and still passes it to the base manager, so the adapter's
    // current profile changes as it would normally.
    BOOL SetCurrentProfile(const CNICProfile& profile, BOOL bSaveToDriver) override {
        applied.push_back(profile);
        return CNICProfileManager::SetCurrentProfile(profile, bSaveToDriver);
    }
    std::vector<CNICProfile> applied;
};

class ScriptedHost : public SheetHost {
  public:
    CNIC* GetCurrentAdapter() override { return &nic; }
    // The snapshot is returned by value, so tests change host_.snapshot and then call a refresh to
    // make the page read it.
    AdapterSnapshot GetCurrentSnapshot() override { return snapshot; }
    void EnableSheet(bool enable) override { enabled = enable; }
    bool IsSheetEnabled() const override { return enabled; }
    QWidget* GetDialogParent() override { return &parent; }
    void ActivatePage(int) override {}
    void FillDefaultProfile(CNICProfile&) override {}
    void ReloadConfigurationProfiles() override {}

    RecordingNIC nic;
    AdapterSnapshot snapshot;
    QWidget parent;
    bool enabled = true;
};

class PageConfigTest : public ::testing::Test {
  protected:
    // Installs the clock and in-memory hives before the loop and the page exist. The snapshot
    // starts active and disconnected, in infrastructure mode, with domain 0x10, five rates and WPA
    // support. RefreshStaticProperties fills the rate and channel lists from it.
    PageConfigTest() {
        SetCurrentClock(clock_);
        UseMemoryHives();
        loop_ = std::make_unique<MessageLoop>(*clock_);
        AdapterSnapshot& s = host_.snapshot;
        s.active = true;
        s.mediaState = NdisMediaStateDisconnected;
        s.networkMode = Ndis802_11Infrastructure;
        s.regulatoryDomain = 0x10;
        s.rates = {2, 4, 11, 22, 108};
        s.wpaCapable = true;
        page_ = std::make_unique<CPageConfig>(host_);
        page_->RefreshStaticProperties();
    }
    ~PageConfigTest() override {
        // Removes any runner a test installed, then destroys the page before the loop and hives it
        // uses.
        SetSecuritySheetRunner({});
        page_.reset();
        loop_.reset();
        CloseHives();
        SetCurrentClock(std::make_shared<RealClock>());
    }

    template <class T>
    T* control(int id) {
        T* widget = FindDialogControlAs<T>(page_.get(), id);
        EXPECT_NE(widget, nullptr) << "control " << id;
        return widget;
    }
    QString text(int id) { return control<QLineEdit>(id)->text(); }
    void click(int id) { QTest::mouseClick(control<QAbstractButton>(id), Qt::LeftButton); }
    // Field 1088 holds the SSID and is set directly, with no key events.
    void setSSID(const QString& ssid) { control<QLineEdit>(1088)->setText(ssid); }
    // Picks an item of a combo as a user does (the page reacts to the pick).
    void pick(int id, const QString& item) {
        // A missing item stops the test before an invalid index is used.
        QComboBox* combo = control<QComboBox>(id);
        const int index = combo->findText(item);
        ASSERT_GE(index, 0) << item.toStdString();
        combo->setCurrentIndex(index);
        // setCurrentIndex does not emit activated, so the helper emits it itself, as a user's pick
        // would.
        emit combo->activated(index);
    }
    QStringList items(int id) {
        QStringList out;
        QComboBox* combo = control<QComboBox>(id);
        for (int i = 0; i < combo->count(); ++i)
            out << combo->itemText(i);
        return out;
    }
    // Stores profile in the adapter's list and lets the page show it as the selected one.
    void store(CNICProfile profile) {
        host_.nic.SaveProfile(profile, -1);
        page_->ReloadProfileList();
    }
    // Finds a stored profile by name and records a failure when it is missing.
    const CNICProfile& stored(const std::string& name) {
        const int index = host_.nic.FindProfileByName(name.c_str());
        EXPECT_GE(index, 0) << name;
        return host_.nic.GetProfile(index);
    }

    std::shared_ptr<VirtualClock> clock_ = std::make_shared<VirtualClock>();
    std::unique_ptr<MessageLoop> loop_;
    ScriptedHost host_;
    std::unique_ptr<CPageConfig> page_;
    RecordingMessageBoxes messages_;
};

TEST_F(PageConfigTest, StatusBlockShowsTheLinkAndItsQuality) {
    AdapterSnapshot& s = host_.snapshot;
    page_->RefreshStatus();
    // Fields: 1033 is the state line, 1060 link quality, 1064 signal, 1079 channel and 1049 rate;
    // bar 1066 shows the signal.
    EXPECT_EQ(text(1033), QStringLiteral("No connection to network"));
    EXPECT_EQ(text(1060), QStringLiteral("Not connected"));
    EXPECT_EQ(text(1064), QStringLiteral("Not connected"));

    s.mediaState = NdisMediaStateConnected;
    s.ssid = "Office";
    s.bssid = {0x00, 0x0F, 0x66, 0x00, 0x00, 0x0A};
    s.channel = 11;
    // Rate byte 11 appears as "5.5".
    s.txRate = 11;
    s.signal = 100;
    s.linkQuality = 45;
    page_->RefreshStatus();
    EXPECT_EQ(text(1033), QStringLiteral("<Infrastructure> - Office - 00:0F:66:00:00:0A"));
    EXPECT_EQ(text(1079), QStringLiteral("11"));
    EXPECT_EQ(text(1049), QStringLiteral("5.5"));
    EXPECT_EQ(text(1064), QStringLiteral("Good(100%)"));
    EXPECT_EQ(text(1060), QStringLiteral("Fair(45%)"));
    EXPECT_EQ(control<QProgressBar>(1066)->value(), 100);

    // Out-of-range values read Not Applicable, while the bar stays at 100.
    s.signal = 101;
    s.linkQuality = 0;
    page_->RefreshStatus();
    EXPECT_EQ(text(1064), QStringLiteral("Not Applicable"));
    EXPECT_EQ(text(1060), QStringLiteral("Not Applicable"));
    EXPECT_EQ(control<QProgressBar>(1066)->value(), 100);

    // An 802.1X profile in force: the line follows the supplicant's reported status.
    CNICProfile dot1x;
    dot1x.Set8021XEnabled(TRUE);
    // Sets the current profile through the base manager, so the recording override does not count
    // it as an apply.
    host_.nic.CNICProfileManager::SetCurrentProfile(dot1x, FALSE);
    s.supplicantStatus = 5;
    page_->RefreshStatus();
    EXPECT_EQ(text(1033), QStringLiteral("Authentication needs credentials!"));
    s.supplicantStatus = 7;
    page_->RefreshStatus();
    EXPECT_EQ(text(1033), QStringLiteral("<Infrastructure> - Office - 00:0F:66:00:00:0A"));
}

TEST_F(PageConfigTest, ThroughputShowsCountsAndFeedsTheHistory) {
    AdapterSnapshot& s = host_.snapshot;
    s.mediaState = NdisMediaStateConnected;
    s.signal = 70;
    s.txPerSecond = 12;
    // The RX rate that went back is shown as 0 and enters the history as 0, while the later 9 is
    // kept.
    s.rxPerSecond = 0xFFFFFFF0;  // a counter that went back
    s.txHistory = {3, 12};
    s.rxHistory = {0xFFFFFFF0, 9};
    page_->RefreshThroughput();
    EXPECT_EQ(text(1055), QStringLiteral("12"));
    EXPECT_EQ(text(1057), QStringLiteral("0"));
    const CStatusHistoryGraph* graph = page_->GetHistoryGraph();
    EXPECT_EQ(graph->GetRxHistory(), (std::vector<DWORD>{0, 9}));
    // Each refresh adds the current signal to the graph.
    EXPECT_EQ(graph->GetSignalHistory(), (std::deque<int>{70}));
    EXPECT_FALSE(graph->accessibleName().isEmpty());
    s.signal = 50;
    page_->RefreshThroughput();
    EXPECT_EQ(graph->GetSignalHistory(), (std::deque<int>{70, 50}));
    // Another adapter's history starts afresh.
    s.registryKey = "0002";
    page_->RefreshThroughput();
    EXPECT_EQ(graph->GetSignalHistory(), (std::deque<int>{50}));
}

TEST_F(PageConfigTest, UnnamedProfilesAreNamedFromTypeAndSSID) {
    setSSID(QStringLiteral("lab"));
    // Choosing Ad-Hoc enables channel list 1099. Save (1086) with no profile name stores the
    // profile under the name built from its type and SSID, and selects it.
    pick(1005, QStringLiteral("Ad-Hoc"));
    EXPECT_TRUE(control<QComboBox>(1099)->isEnabled());
    click(1086);
    const CNICProfile& lab = stored("<Adhoc> \"lab\"");
    EXPECT_EQ(lab.m_nNetworkMode, kNetworkModeAdHoc);
    EXPECT_EQ(lab.m_strSSID, "lab");
    EXPECT_EQ(control<QComboBox>(1001)->currentText(), QStringLiteral("<Adhoc> \"lab\""));

    // Empties the name, so the next Save builds a new name.
    control<QComboBox>(1001)->setEditText(QString());
    setSSID(QStringLiteral("Office"));
    pick(1005, QStringLiteral("Infrastructure"));
    EXPECT_FALSE(control<QComboBox>(1099)->isEnabled());
    click(1086);
    EXPECT_EQ(stored("<Infra> \"Office\"").m_nNetworkMode, kNetworkModeInfrastructure);
    // Both names are listed, the later one first.
    EXPECT_EQ(items(1001), (QStringList{QStringLiteral("<Infra> \"Office\""),
                                        QStringLiteral("<Adhoc> \"lab\"")}));
}

TEST_F(PageConfigTest, RateAndChannelListsFollowTheAdapter) {
    // The rate list is Auto followed by the snapshot's rates as texts.
    EXPECT_EQ(items(1009),
              (QStringList{"Auto", "1 Mbps", "2 Mbps", "5.5 Mbps", "11 Mbps", "54 Mbps"}));
    EXPECT_EQ(items(1099).size(), 11);  // domain 0x10: channels 1-11

    setSSID(QStringLiteral("Office"));
    // Save stores the picked rate's byte, 11, and then 0 for Auto.
    pick(1009, QStringLiteral("5.5 Mbps"));
    click(1086);
    EXPECT_EQ(stored("<Infra> \"Office\"").m_ucTXRate, 11);
    pick(1009, QStringLiteral("Auto"));
    click(1086);
    EXPECT_EQ(stored("<Infra> \"Office\"").m_ucTXRate, 0);

    // A domain with channels 5-7, keeping the chosen channel when it is still listed.
    CNICProfile adHoc;
    adHoc.m_strProfileName = "lab";
    adHoc.m_strSSID = "lab";
    adHoc.m_nNetworkMode = kNetworkModeAdHoc;
    adHoc.m_ucChannel = 6;
    adHoc.m_ucTXRate = 11;
    // Storing selects the profile, so its rate shows as 5.5 Mbps.
    store(adHoc);
    EXPECT_EQ(control<QComboBox>(1009)->currentText(), QStringLiteral("5.5 Mbps"));
    // Domain 0x07 allows channels 5-7. Channel 6 is still listed, so it stays selected.
    host_.snapshot.regulatoryDomain = 0x07;
    page_->RefreshStaticProperties();
    EXPECT_EQ(items(1099), (QStringList{"5", "6", "7"}));
    EXPECT_EQ(control<QComboBox>(1099)->currentText(), QStringLiteral("6"));
    pick(1099, QStringLiteral("7"));
    click(1086);
    EXPECT_EQ(stored("lab").m_ucChannel, 7);

    // An unknown domain offers no channel; the profile then asks for channel 1.
    host_.snapshot.regulatoryDomain = 0x99;
    page_->RefreshStaticProperties();
    EXPECT_TRUE(items(1099).isEmpty());
    click(1086);
    EXPECT_EQ(stored("lab").m_ucChannel, 1);
}

TEST_F(PageConfigTest, SwitchingTheNetworkTypeTurnsWPAPSKIntoWPANoneAndBack) {
    // Picking a type runs the switch memory on the working profile: mode 4 becomes 5 in ad hoc,
    // and 4 again on the way back.
    CNICProfile psk = WPAProfile(kKeyMethodPSK, 4, true);
    psk.m_strProfileName = "home";
    psk.m_strSSID = "HomeNet";
    store(psk);
    pick(1005, QStringLiteral("Ad-Hoc"));
    EXPECT_EQ(page_->GetWorkingProfile().GetWPAAuthenticationMode(), 5);
    pick(1005, QStringLiteral("Infrastructure"));
    EXPECT_EQ(page_->GetWorkingProfile().GetWPAAuthenticationMode(), 4);
    EXPECT_TRUE(page_->GetWorkingProfile().IsWPAEnabled());

    // Storing forgets the memory.
    pick(1005, QStringLiteral("Ad-Hoc"));
    // Saving while in ad hoc stores mode 5 and forgets the saved settings.
    click(1086);
    EXPECT_FALSE(page_->GetNetworkTypeSwitch().IsSaved());
    EXPECT_EQ(stored("home").GetWPAAuthenticationMode(), 5);
}

TEST_F(PageConfigTest, UntickingSecurityAndApplyStoresWEPOffWithoutKeys) {
    // Repeated for authentication modes 0, 1 and 2, each with a WEP key.
    for (int authMode : {0, 1, 2}) {
        SCOPED_TRACE(authMode);
        CNICProfile wep;
        wep.m_strProfileName = "shop";
        wep.m_strSSID = "Workshop";
        wep.m_bUsePrivacy = TRUE;
        ASSERT_TRUE(wep.SetKey(0, FALSE, "0123456789"));
        ASSERT_TRUE(wep.SetAuthenticationMode(authMode));
        store(wep);
        ASSERT_TRUE(control<QCheckBox>(1011)->isChecked());
        ASSERT_TRUE(control<QPushButton>(1093)->isEnabled());

        // Unticking security box 1011 greys Config button 1093. Apply (1081) then both applies and
        // stores the profile without privacy, keys or WPA.
        click(1011);
        EXPECT_FALSE(control<QCheckBox>(1011)->isChecked());
        EXPECT_FALSE(control<QPushButton>(1093)->isEnabled());
        click(1081);
        ASSERT_FALSE(host_.nic.applied.empty());
        for (const CNICProfile* p :
             std::vector<const CNICProfile*>{&host_.nic.applied.back(), &stored("shop")}) {
            EXPECT_FALSE(p->m_bUsePrivacy);
            EXPECT_FALSE(p->HasKey());
            EXPECT_FALSE(p->IsWPAEnabled());
        }
    }
}

TEST_F(PageConfigTest, SecuritySheetIsOpenedThroughTheOneEntryPoint) {
    std::vector<SecuritySheetRequest> requests;
    bool answer = false;
    // Stands in for the security sheet: it logs each request, sets key 0 only when answering OK,
    // and returns the answer.
    SetSecuritySheetRunner([&](QWidget*, CNICProfile& profile, const SecuritySheetRequest& r) {
        requests.push_back(r);
        if (answer) {
            EXPECT_TRUE(profile.SetKey(0, FALSE, "0123456789"));
        }
        return answer;
    });
    setSSID(QStringLiteral("Workshop"));

    // Cancel after ticking: the box stays clear and no WPA setting is left.
    click(1011);
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_TRUE(requests[0].openedByCheckBox);
    EXPECT_TRUE(requests[0].wpaCapable);
    EXPECT_EQ(requests[0].title, QStringLiteral("Privacy Configuration"));
    EXPECT_FALSE(control<QCheckBox>(1011)->isChecked());
    EXPECT_FALSE(control<QPushButton>(1093)->isEnabled());
    EXPECT_FALSE(page_->GetWorkingProfile().m_bUsePrivacy);
    EXPECT_EQ(page_->GetWorkingProfile().GetKeyMethod(), kKeyMethodNone);

    // OK: the sheet's result is the working profile, and survives the Save that follows even
    // though no profile was stored before.
    answer = true;
    click(1011);
    EXPECT_TRUE(control<QCheckBox>(1011)->isChecked());
    EXPECT_TRUE(control<QPushButton>(1093)->isEnabled());
    click(1086);
    const CNICProfile& saved = stored("<Infra> \"Workshop\"");
    EXPECT_TRUE(saved.m_bUsePrivacy);
    EXPECT_TRUE(saved.IsKeyDefined(0));

    // Config opens the sheet as not ticked by the box; Cancel there keeps security on.
    answer = false;
    // Request 2 was the OK. The Config button opens request 3 not through the box, and Cancel
    // there leaves the box ticked.
    click(1093);
    ASSERT_EQ(requests.size(), 3u);
    EXPECT_FALSE(requests[2].openedByCheckBox);
    EXPECT_TRUE(control<QCheckBox>(1011)->isChecked());
}

TEST_F(PageConfigTest, ApplyAndRescanAreGreyedWhileWZCHoldsTheAdapter) {
    CNICProfile corp = WPAProfile(kKeyMethodPEAPMSCHAPv2, 3, true);
    corp.m_strProfileName = "corp";
    store(corp);
    // While WZC holds the adapter, Apply (1081) and the rescan button (1058) are greyed and
    // nothing is applied.
    host_.snapshot.wzcControl = true;
    page_->UpdateBusyState();
    EXPECT_FALSE(control<QPushButton>(1081)->isEnabled());
    EXPECT_FALSE(control<QPushButton>(1058)->isEnabled());
    EXPECT_TRUE(host_.nic.applied.empty());

    // When it lets go, the selected 802.1X profile is applied again, once.
    host_.snapshot.wzcControl = false;
    // Release is noticed once: the first update applies "corp", and the second finds nothing new.
    page_->UpdateBusyState();
    EXPECT_TRUE(control<QPushButton>(1081)->isEnabled());
    EXPECT_TRUE(control<QPushButton>(1058)->isEnabled());
    ASSERT_EQ(host_.nic.applied.size(), 1u);
    EXPECT_EQ(host_.nic.applied[0].m_strProfileName, "corp");
    page_->UpdateBusyState();
    EXPECT_EQ(host_.nic.applied.size(), 1u);

    // A profile without 802.1X is left alone.
    CNICProfile open;
    open.m_strProfileName = "lobby";
    // Profile "lobby" has no 802.1X, so a WZC hold and release applies nothing more.
    store(open);
    host_.snapshot.wzcControl = true;
    page_->UpdateBusyState();
    host_.snapshot.wzcControl = false;
    page_->UpdateBusyState();
    EXPECT_EQ(host_.nic.applied.size(), 1u);
}

TEST_F(PageConfigTest, AdapterBackOnXPWaitsForWZCThenReapplies) {
    CNICProfile open;
    open.m_strProfileName = "lobby";
    store(open);
    host_.snapshot.wzcControl = true;
    // The constructor made the first call, so this call starts the startup apply timer, which
    // keeps polling while WZC holds the adapter.
    page_->RefreshStaticProperties();  // not the first: the adapter came back
    EXPECT_TRUE(page_->IsTimerRunning(CPageConfig::kStartupApplyTimerId));
    loop_->RunFor(CPageConfig::kStartupApplyPeriod * 2);
    EXPECT_TRUE(host_.nic.applied.empty());
    EXPECT_TRUE(page_->IsTimerRunning(CPageConfig::kStartupApplyTimerId));

    host_.snapshot.wzcControl = false;
    // Once WZC lets go, the next tick of the timer applies the selected profile and stops the
    // timer.
    loop_->RunFor(CPageConfig::kStartupApplyPeriod - 1);
    EXPECT_TRUE(host_.nic.applied.empty());
    loop_->RunFor(CPageConfig::kStartupApplyPeriod);
    ASSERT_EQ(host_.nic.applied.size(), 1u);
    EXPECT_EQ(host_.nic.applied[0].m_strProfileName, "lobby");
    EXPECT_FALSE(page_->IsTimerRunning(CPageConfig::kStartupApplyTimerId));

    // An adapter that went away again stops the timer without applying.
    page_->RefreshStaticProperties();
    host_.snapshot.active = false;
    loop_->RunFor(CPageConfig::kStartupApplyPeriod);
    EXPECT_FALSE(page_->IsTimerRunning(CPageConfig::kStartupApplyTimerId));
    EXPECT_EQ(host_.nic.applied.size(), 1u);
}

TEST_F(PageConfigTest, AdapterBackElsewhereReappliesAtOnce) {
    const std::optional<PlatformVersion> machine = GetMachinePlatformVersion();
    // Pretends the machine runs "2000" and clears the cached OS family so the page sees it. The
    // machine's own value is restored afterwards.
    SetMachinePlatformVersion(*PlatformVersionFromName("2000"));
    ResetOSFamilyCache();
    CNICProfile open;
    open.m_strProfileName = "lobby";
    store(open);
    // On this platform the adapter's return applies the selected profile at once, with no timer.
    page_->RefreshStaticProperties();
    RestoreMachinePlatformVersion(machine);
    ResetOSFamilyCache();
    EXPECT_FALSE(page_->IsTimerRunning(CPageConfig::kStartupApplyTimerId));
    ASSERT_EQ(host_.nic.applied.size(), 1u);
    EXPECT_EQ(host_.nic.applied[0].m_strProfileName, "lobby");
}

TEST_F(PageConfigTest, LostWPALinkIsReappliedAfterSeventySeconds) {
    CNICProfile psk = WPAProfile(kKeyMethodPSK, 4, false);
    psk.m_strProfileName = "home";
    psk.m_strSSID = "HomeNet";
    store(psk);
    // The initial apply, before the link goes up and down.
    click(1081);
    ASSERT_EQ(host_.nic.applied.size(), 1u);
    AdapterSnapshot& s = host_.snapshot;
    s.mediaState = NdisMediaStateConnected;
    page_->RefreshStatus();
    s.mediaState = NdisMediaStateDisconnected;
    page_->RefreshStatus();
    // Losing the link starts the reconnect timer. The repeated disconnected refresh does not
    // restart it, so it fires one full period after the first loss.
    EXPECT_TRUE(page_->IsTimerRunning(CPageConfig::kReconnectTimerId));
    page_->RefreshStatus();  // one start per lost link
    loop_->RunFor(CPageConfig::kReconnectPeriod - 1);
    EXPECT_EQ(host_.nic.applied.size(), 1u);
    // The timer fires exactly at kReconnectPeriod, applies "home" again and stops.
    loop_->RunFor(1);
    ASSERT_EQ(host_.nic.applied.size(), 2u);
    EXPECT_EQ(host_.nic.applied[1].m_strProfileName, "home");
    EXPECT_FALSE(page_->IsTimerRunning(CPageConfig::kReconnectTimerId));

    // Back before the timer ends: nothing is applied.
    s.mediaState = NdisMediaStateConnected;
    page_->RefreshStatus();
    s.mediaState = NdisMediaStateDisconnected;
    page_->RefreshStatus();
    s.mediaState = NdisMediaStateConnected;
    page_->RefreshStatus();
    loop_->RunFor(CPageConfig::kReconnectPeriod);
    EXPECT_EQ(host_.nic.applied.size(), 2u);
}

TEST_F(PageConfigTest, TooLongSSIDStopsTheActionWithAMessage) {
    // 17 two-byte characters: 34 bytes, more than a network name holds.
    setSSID(QString(17, QChar(0xE9)));
    // Save stops with an exclamation message and stores nothing. Apply shows the message again and
    // applies nothing.
    click(1086);
    ASSERT_EQ(messages_.shown.size(), 1u);
    EXPECT_EQ(messages_.shown[0].first, QStringLiteral("Please enter no more than 32 characters."));
    EXPECT_EQ(messages_.shown[0].second, MessageBoxIcon::kExclamation);
    EXPECT_EQ(host_.nic.GetProfileCount(), 0);
    click(1081);
    EXPECT_EQ(messages_.shown.size(), 2u);
    EXPECT_TRUE(host_.nic.applied.empty());

    // 32 one-byte characters fit, so Save succeeds with no new message.
    setSSID(QString(32, QLatin1Char('a')));
    click(1086);
    EXPECT_EQ(messages_.shown.size(), 2u);
    EXPECT_EQ(host_.nic.GetProfileCount(), 1);
}

TEST_F(PageConfigTest, DefaultKeepsTheNameAndSwitchesRadioValuesOff) {
    CNICProfile p;
    p.m_strProfileName = "tuned";
    p.m_strSSID = "Office";
    p.m_nRTSThreshold = 500;
    store(p);
    // Default (1013) keeps the profile name but sets the three radio-controlled values to their
    // disabled values: 2347, 2346 and 1400.
    click(1013);
    const CNICProfile& w = page_->GetWorkingProfile();
    EXPECT_EQ(w.m_strProfileName, "tuned");
    EXPECT_EQ(w.m_nRTSThreshold, 2347);
    EXPECT_EQ(w.m_nFragmentThreshold, 2346);
    EXPECT_EQ(w.m_nNitroTime, 1400);
    EXPECT_EQ(control<QComboBox>(1001)->currentText(), QStringLiteral("tuned"));
}

TEST_F(PageConfigTest, PickingDeletingAndRescanning) {
    CNICProfile a;
    a.m_strProfileName = "a";
    a.m_strSSID = "A";
    CNICProfile b;
    b.m_strProfileName = "b";
    b.m_strSSID = "B";
    store(a);
    store(b);
    // Picking "a" shows its SSID. Delete (1087) removes it and selects the remaining "b".
    pick(1001, QStringLiteral("a"));
    EXPECT_EQ(text(1088), QStringLiteral("A"));
    click(1087);
    EXPECT_EQ(items(1001), QStringList{QStringLiteral("b")});
    EXPECT_EQ(text(1088), QStringLiteral("B"));

    // Apply, then rescan (1058): each one applies the selected profile, so the second apply is
    // "b".
    click(1081);
    click(1058);
    ASSERT_EQ(host_.nic.applied.size(), 2u);
    EXPECT_EQ(host_.nic.applied[1].m_strProfileName, "b");
}

// ---- The page on the demo machine ---------------------------------------------------------------

class PageConfigDemoTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // Starts the app on the embedded demo machine and lets it run 3000 before each test. On
        // failure, the app's error text is printed.
        ASSERT_EQ(fixture_.Start(), CPT560UTLApp::StartResult::kRun) << fixture_.App().GetError();
        fixture_.Run(3000);
    }
    CPageConfig& page() { return fixture_.App().GetSheet()->GetPageConfig(); }
    QLineEdit* edit(int id) { return FindDialogControlAs<QLineEdit>(&page(), id); }

    AppFixture fixture_;
    RecordingMessageBoxes messages_;
};

TEST_F(PageConfigDemoTest, ApplyingTheOpenNetworkConnectsAndShowsIt) {
    edit(1088)->setText(QStringLiteral("Lobby"));
    QTest::mouseClick(FindDialogControlAs<QPushButton>(&page(), 1081), Qt::LeftButton);
    // Apply with no name saves "<Infra> "Lobby"" and makes it current. After the run, the state
    // line shows the connection and the graph holds at least 10 signal samples.
    fixture_.Run(10000);
    CNIC* adapter = fixture_.App().GetSheet()->GetCurrentAdapter();
    EXPECT_EQ(adapter->GetCurrentProfile().m_strProfileName, "<Infra> \"Lobby\"");
    EXPECT_GE(adapter->FindProfileByName("<Infra> \"Lobby\""), 0);
    EXPECT_TRUE(edit(1033)->text().startsWith(QStringLiteral("<Infrastructure> - Lobby - ")))
        << edit(1033)->text().toStdString();
    EXPECT_FALSE(edit(1079)->text().isEmpty());
    EXPECT_GE(page().GetHistoryGraph()->GetSignalHistory().size(), 10u);
}

TEST_F(PageConfigDemoTest, AStoreThatRefusesTheProfileSaysSoAndKeepsTheEdits) {
    edit(1088)->setText(QStringLiteral("Lobby"));
    // A read-only user hive makes Save fail: one exclamation message, the SSID kept, and nothing
    // stored. The hive is made writable again right after the click.
    SetHiveReadOnly(HKEY_CURRENT_USER, TRUE);
    QTest::mouseClick(FindDialogControlAs<QPushButton>(&page(), 1086), Qt::LeftButton);
    SetHiveReadOnly(HKEY_CURRENT_USER, FALSE);
    ASSERT_EQ(messages_.shown.size(), 1u);
    EXPECT_EQ(messages_.shown[0].second, MessageBoxIcon::kExclamation);
    EXPECT_EQ(edit(1088)->text(), QStringLiteral("Lobby"));
    EXPECT_EQ(
        fixture_.App().GetSheet()->GetCurrentAdapter()->FindProfileByName("<Infra> \"Lobby\""), -1);
}

TEST_F(PageConfigDemoTest, WZCTakingTheAdapterGreysApplyAndRescan) {
    CNIC* adapter = fixture_.App().GetSheet()->GetCurrentAdapter();
    // Switches WZC control on the demo adapter. After 2000 the page has greyed Apply and rescan,
    // and after release Apply is enabled again.
    ASSERT_TRUE(adapter->SetWZCControl(TRUE));
    fixture_.Run(2000);
    EXPECT_FALSE(FindDialogControlAs<QPushButton>(&page(), 1081)->isEnabled());
    EXPECT_FALSE(FindDialogControlAs<QPushButton>(&page(), 1058)->isEnabled());
    ASSERT_TRUE(adapter->SetWZCControl(FALSE));
    fixture_.Run(2000);
    EXPECT_TRUE(FindDialogControlAs<QPushButton>(&page(), 1081)->isEnabled());
}

}  // namespace
