// A scripted 802.1X client library for the supplicant tests: it installs itself as the library the
// supplicant calls, records every call with its arguments, answers status queries from a script
// (each answer after its delay on the calling thread's clock; with the script empty, "no status
// change" after the full query wait), fails the calls a test names, and counts the contexts it
// handed out and got back.
#pragma once

#include <array>
#include <cstdint>
#include <cstdio>
#include <deque>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "supplicant/ac_client_library.h"

// Only the most recently constructed instance is reachable: the static functions in kTable find it
// through Instance(). The fake must therefore exist before the supplicant calls the library and
// must outlive those calls, and destroying it uninstalls the table.
class FakeAcLibrary {
  public:
    // A credentials answer yields a context of type 3; any other answer yields a type 6 status
    // context carrying number.
    struct Answer {
        int number = 0;            // status number (ignored for a credentials request)
        bool credentials = false;  // a credentials request instead of a status
        DWORD delayMs = 100;       // time the query takes
    };

    FakeAcLibrary() {
        Instance() = this;
        SetAcClientLibrary(&kTable);
    }
    ~FakeAcLibrary() {
        SetAcClientLibrary(nullptr);
        Instance() = nullptr;
    }
    FakeAcLibrary(const FakeAcLibrary&) = delete;
    FakeAcLibrary& operator=(const FakeAcLibrary&) = delete;

    static const AcClientLibrary* Table() { return &kTable; }

    // AcIterateAdaptersNext reports adapters in the order added, and that position is the index
    // Script and ScriptDone take.
    void AddAdapter(std::array<uint8_t, 6> mac) {
        std::lock_guard lock(mutex_);
        adapters_.push_back(mac);
    }
    // Appends answers to the script of the adapter (its index in the order added).
    void Script(const std::vector<Answer>& answers, int adapter = 0) {
        std::lock_guard lock(mutex_);
        // operator[] creates the script on first use. Scripting an index with no adapter behind it
        // is accepted, but only queries on a context with that adapter field consume it.
        std::deque<Answer>& script = scripts_[adapter];
        script.insert(script.end(), answers.begin(), answers.end());
    }
    // Answers with a status context (failure) from every call of that name.
    void Fail(const std::string& call) {
        std::lock_guard lock(mutex_);
        // The name is matched exactly against the one Record is given, so only calls that go
        // through Record honour this set. The adapter iteration, MAC, copy and query calls ignore
        // it.
        failing_.insert(call);
    }
    std::vector<std::string> Calls() const {
        std::lock_guard lock(mutex_);
        // Returns a copy, so the test can inspect it while the supplicant keeps calling.
        return calls_;
    }
    // The recorded calls whose text starts with prefix.
    std::vector<std::string> CallsTo(const std::string& prefix) const {
        std::vector<std::string> found;
        for (const std::string& call : Calls()) {
            // This is a plain starts-with test. The prefix "AcContextConfigWpa" also matches both
            // PSK calls, while "AcContextConfigWpa(" matches only the WPA switch.
            if (call.rfind(prefix, 0) == 0)
                found.push_back(call);
        }
        return found;
    }
    int Count(const std::string& prefix) const { return static_cast<int>(CallsTo(prefix).size()); }
    // Contexts handed out and not released.
    std::size_t OpenContexts() const {
        std::lock_guard lock(mutex_);
        // Every live context is counted, including global, iterator and failure status contexts,
        // so a test can expect zero once the supplicant has released all it took.
        return contexts_.size();
    }
    bool ScriptDone(int adapter = 0) const {
        std::lock_guard lock(mutex_);
        auto it = scripts_.find(adapter);
        // True when nothing was ever scripted for the adapter or every answer has been consumed.
        return it == scripts_.end() || it->second.empty();
    }

  private:
    // The state of one live handle. Types in use are 1 adapter, 2 iterator, 3 credentials request,
    // 4 global and 6 status; only the field matching the type is meaningful.
    struct Context {
        int type;
        int number = 0;        // status contexts
        int adapter = 0;       // adapter contexts: index into adapters_
        std::size_t next = 0;  // iterator contexts
    };

    static FakeAcLibrary*& Instance() {
        // A function-local static gives the static table functions one shared pointer without an
        // out-of-class definition.
        static FakeAcLibrary* instance = nullptr;
        return instance;
    }
    static FakeAcLibrary& Self() { return *Instance(); }

    // A null argument is logged as "(null)", so it stays distinguishable from an empty string in
    // the call text.
    static std::string Text(const char* s) { return s != nullptr ? s : "(null)"; }
    // Writes two uppercase hex digits per byte, e.g. {0x0A, 0xFF} gives "0AFF". The three-byte
    // buffer leaves room for the terminator snprintf writes.
    static std::string Hex(const uint8_t* bytes, std::size_t n) {
        std::string out;
        char two[3];
        for (std::size_t i = 0; i < n; ++i) {
            std::snprintf(two, sizeof two, "%02X", bytes[i]);
            out += two;
        }
        return out;
    }
    static std::string Certificate(const AcCertificate* c) {
        // Null prints "-". Only the first 152 bytes are shown, so two certificates that share
        // those bytes record the same text.
        return c == nullptr ? "-" : Hex(c->bytes, c->length < 152 ? c->length : 152);
    }

    // The caller holds mutex_. Ids come from a pre-incremented counter starting at 1, so a handle
    // is never null and is never reused, even after release.
    AC_HANDLE NewLocked(Context context) {
        const auto id = ++lastId_;
        contexts_[id] = context;
        return reinterpret_cast<AC_HANDLE>(id);
    }
    // The caller holds mutex_. Null and released handles find nothing.
    Context* FindLocked(AC_HANDLE handle) {
        auto it = contexts_.find(reinterpret_cast<std::uintptr_t>(handle));
        return it == contexts_.end() ? nullptr : &it->second;
    }
    // Records the call; a failing call answers a status context, else result (or null).
    AC_HANDLE Record(const std::string& name, const std::string& args, int resultType = 0) {
        std::lock_guard lock(mutex_);
        // The call is logged before the failure check, so failed calls still appear in Calls().
        calls_.push_back(name + "(" + args + ")");
        if (failing_.count(name) != 0)
            return NewLocked({6, 41});
        // resultType 0 means success with a null handle; any other value hands out a new context
        // of that type.
        return resultType == 0 ? nullptr : NewLocked({resultType});
    }

    static AC_HANDLE GlobalOpenContextA(const char* name) {
        return Self().Record("AcGlobalOpenContextA", Text(name), 4);
    }
    static AC_HANDLE IterateAdapters(AC_HANDLE) {
        // Returns a type 2 iterator whose cursor starts at 0; the argument handle is not checked.
        return Self().Record("AcIterateAdapters", "", 2);
    }
    static AC_HANDLE IterateAdaptersNext(AC_HANDLE iterator) {
        FakeAcLibrary& self = Self();
        std::lock_guard lock(self.mutex_);
        self.calls_.push_back("AcIterateAdaptersNext()");
        Context* it = self.FindLocked(iterator);
        // An unknown iterator, or one past the last adapter, returns null to end iteration. With
        // two adapters the third call returns null, and so does every later call.
        if (it == nullptr || it->next >= self.adapters_.size())
            return nullptr;
        Context adapter{1};
        // Post-increment: the new adapter context takes the current index and the iterator
        // advances.
        adapter.adapter = static_cast<int>(it->next++);
        return self.NewLocked(adapter);
    }
    static AC_HANDLE AdapterGetMacAddress(AC_HANDLE handle, uint8_t mac[6]) {
        FakeAcLibrary& self = Self();
        std::lock_guard lock(self.mutex_);
        self.calls_.push_back("AcAdapterGetMacAddress()");
        // Only an adapter context (type 1) yields a MAC, copied into the caller's six bytes;
        // success is a null return.
        if (Context* c = self.FindLocked(handle); c != nullptr && c->type == 1) {
            const auto& address = self.adapters_[c->adapter];
            std::copy(address.begin(), address.end(), mac);
            return nullptr;
        }
        // Any other handle, null included, gets a status context the caller must release.
        return self.NewLocked({6, 46});
    }
    static AC_HANDLE ContextCopyHandle(AC_HANDLE handle) {
        FakeAcLibrary& self = Self();
        std::lock_guard lock(self.mutex_);
        self.calls_.push_back("AcContextCopyHandle()");
        Context* c = self.FindLocked(handle);
        // The copy gets its own id and a copied cursor, so an iterator copy advances independently
        // and each must be released. An unknown handle gets a status context instead.
        return c != nullptr ? self.NewLocked(*c) : self.NewLocked({6, 52});
    }
    static AC_HANDLE AdapterAuthenticate(AC_HANDLE, int32_t start) {
        return Self().Record("AcAdapterAuthenticate", std::to_string(start));
    }
    static AC_HANDLE AdapterAuthenticateStop(AC_HANDLE) {
        return Self().Record("AcAdapterAuthenticateStop", "");
    }
    static AC_HANDLE AdapterQuery(AC_HANDLE handle, uint32_t waitMs) {
        FakeAcLibrary& self = Self();
        // This is the default used when the script is empty: status 33 after sleeping the full
        // waitMs.
        Answer answer{33, false, waitMs};
        {
            std::lock_guard lock(self.mutex_);
            self.calls_.push_back("AcAdapterQuery(" + std::to_string(waitMs) + ")");
            const Context* c = self.FindLocked(handle);
            // The script is keyed by the context's adapter field, which is 0 for every non-adapter
            // context, so a query on such a handle consumes adapter 0's script. An unknown handle
            // uses key -1.
            std::deque<Answer>& script = self.scripts_[c != nullptr ? c->adapter : -1];
            if (!script.empty()) {
                answer = script.front();
                script.pop_front();
            }
        }
        // Sleeps on CurrentClock() outside the lock, so other threads' calls are not held up for
        // the delay.
        CurrentClock().Sleep(answer.delayMs);
        std::lock_guard lock(self.mutex_);
        return answer.credentials ? self.NewLocked({3}) : self.NewLocked({6, answer.number});
    }
    static int32_t ContextType(AC_HANDLE handle) {
        FakeAcLibrary& self = Self();
        std::lock_guard lock(self.mutex_);
        const Context* c = self.FindLocked(handle);
        // Unknown or null handles report type 0.
        return c != nullptr ? c->type : 0;
    }
    static int32_t StatusNumber(AC_HANDLE handle) {
        FakeAcLibrary& self = Self();
        std::lock_guard lock(self.mutex_);
        const Context* c = self.FindLocked(handle);
        // Also 0 for contexts that are not status contexts, since their number is never set.
        return c != nullptr ? c->number : 0;
    }
    static int32_t StatusFormatA(AC_HANDLE handle, char* buffer, uint32_t size) {
        const int number = StatusNumber(handle);
        // Returns the full length snprintf wanted, which can exceed size when the text is cut. For
        // number 33 it returns 9 for "status 33", and a size of 9 keeps only "status 3".
        const int n = std::snprintf(buffer, size, "status %d", number);
        return n;
    }
    static void ContextRelease(AC_HANDLE handle) {
        FakeAcLibrary& self = Self();
        std::lock_guard lock(self.mutex_);
        // Releasing an unknown, null or already released handle logs "bad release", so a test can
        // Count it.
        if (self.contexts_.erase(reinterpret_cast<std::uintptr_t>(handle)) == 0)
            self.calls_.push_back("bad release");
    }
    static AC_HANDLE ContextConfigWpa(AC_HANDLE, int32_t wpa) {
        return Self().Record("AcContextConfigWpa", std::to_string(wpa));
    }
    static AC_HANDLE Leap(AC_HANDLE, const char* identity, const char* password) {
        // Credentials are logged in clear so tests can check the exact values passed.
        return Self().Record("AcContextConfigLeapCredentialsA",
                             Text(identity) + "," + Text(password));
    }
    static AC_HANDLE Md5(AC_HANDLE, const char* identity, const char* password) {
        return Self().Record("AcContextConfigMd5CredentialsA",
                             Text(identity) + "," + Text(password));
    }
    // Builds the shared argument text for the PEAP and TTLS calls, with fields comma-separated in
    // parameter order.
    static std::string Tunnel(const char* identity, const AcCertificate* ca,
                              const AcCertificate* client, int32_t c, const char* inner,
                              const char* innerPassword, const char* domain, int32_t a, int32_t b) {
        return Text(identity) + ",ca=" + Certificate(ca) + ",client=" + Certificate(client) + "," +
               std::to_string(c) + "," + Text(inner) + "," + Text(innerPassword) + "," +
               Text(domain) + "," + std::to_string(a) + "," + std::to_string(b);
    }
    static AC_HANDLE Peap(AC_HANDLE, const char* identity, const AcCertificate* ca,
                          const AcCertificate* client, int32_t c, const char* inner,
                          const char* innerPassword, const char* domain, int32_t a, int32_t b) {
        return Self().Record("AcContextConfigPeapCredentialsA",
                             Tunnel(identity, ca, client, c, inner, innerPassword, domain, a, b));
    }
    static AC_HANDLE Ttls(AC_HANDLE, const char* identity, const AcCertificate* ca,
                          const AcCertificate* client, int32_t c, const char* inner,
                          const char* innerPassword, const char* domain, int32_t a, int32_t b) {
        return Self().Record("AcContextConfigTTLSCredentialsA",
                             Tunnel(identity, ca, client, c, inner, innerPassword, domain, a, b));
    }
    static AC_HANDLE Tls(AC_HANDLE, const char* identity, const AcCertificate* ca,
                         const AcCertificate* client, const char* domain, int32_t a, int32_t b) {
        return Self().Record("AcContextConfigTLSCredentialsA",
                             Text(identity) + ",ca=" + Certificate(ca) +
                                 ",client=" + Certificate(client) + "," + Text(domain) + "," +
                                 std::to_string(a) + "," + std::to_string(b));
    }
    static AC_HANDLE PskBinary(AC_HANDLE, const uint8_t* key, uint32_t length) {
        // Writes the key bytes in hex, then the length passed, e.g. {0x01, 0x02} with 2 gives
        // "0102,2".
        return Self().Record("AcContextConfigWpaPskBinary",
                             Hex(key, length) + "," + std::to_string(length));
    }
    static AC_HANDLE PskAscii(AC_HANDLE, const char* key) {
        return Self().Record("AcContextConfigWpaPskAscii", Text(key));
    }

    // This is positional aggregate initialisation, so the order must follow AcClientLibrary's
    // member order. Leap and Md5, and Peap and Ttls, share signatures, so a swap would still
    // compile.
    static constexpr AcClientLibrary kTable = {
        GlobalOpenContextA,
        IterateAdapters,
        IterateAdaptersNext,
        AdapterGetMacAddress,
        ContextCopyHandle,
        AdapterAuthenticate,
        AdapterAuthenticateStop,
        AdapterQuery,
        ContextType,
        StatusNumber,
        StatusFormatA,
        ContextRelease,
        ContextConfigWpa,
        Leap,
        Md5,
        Peap,
        Ttls,
        Tls,
        PskBinary,
        PskAscii,
    };

    // Guards every member below; it is mutable so the const readers can lock it.
    mutable std::mutex mutex_;
    std::vector<std::array<uint8_t, 6>> adapters_;
    std::map<int, std::deque<Answer>> scripts_;
    std::set<std::string> failing_;
    std::vector<std::string> calls_;
    // Live contexts keyed by handle value; an entry is erased on release.
    std::map<std::uintptr_t, Context> contexts_;
    std::uintptr_t lastId_ = 0;
};
