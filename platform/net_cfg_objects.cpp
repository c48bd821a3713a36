/*
 * Implements the network configuration COM objects on top of a NetCfgStore. A NetCfg object owns a
 * Session holding the store, the initialized flag and the write-lock token, and every component,
 * enumerator and class-setup object it hands out shares that Session through a shared_ptr.
 * Component objects keep only an id and look up their record on every call, so after Uninitialize,
 * removal or the NetCfg's destruction they return an error instead of reading stale data. Callers
 * must Initialize before reading, and must hold the write lock before Install, DeInstall, binding
 * changes or Apply.
 */
#include "platform/net_cfg_objects.h"

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "platform/net_cfg_store.h"

namespace {

// State shared by the configuration object and every object it handed out.
struct Session {
    NetCfgStore store;
    // Cleared by Uninitialize and by the NetCfg destructor, which makes every Lookup return null
    // for outstanding components.
    bool initialized = false;
    // Zero means no write lock is held; a nonzero value came from NetCfgStore::AcquireWriteLock
    // and must be handed back to NetCfgStore::ReleaseWriteLock.
    std::uint32_t lockToken = 0;
};

// Reference counting for the objects below: the last Release deletes the object.
template <typename Object>
ULONG ReleaseRef(Object* object, std::atomic<ULONG>& refs) {
    // The object must come from new. The unique_ptr made when the count reaches zero deletes it at
    // the end of the if statement, and the count returned is the local taken after the decrement.
    const ULONG left = --refs;
    if (left == 0)
        std::unique_ptr<Object> owned(object);
    return left;
}

bool IsSetupClass(const GUID& guid) {
    return guid == GUID_DEVCLASS_NET || guid == GUID_DEVCLASS_NETCLIENT ||
           guid == GUID_DEVCLASS_NETSERVICE || guid == GUID_DEVCLASS_NETTRANS;
}

// The store's record of a component handed out before, if it is still installed.
const NetComponent* Lookup(const Session& session, const std::string& id) {
    return session.initialized ? session.store.Find(id) : nullptr;
}

// One object serves both interfaces; IUnknown resolves to the INetCfgComponent base, so both views
// share one identity and one reference count.
class Component final : public INetCfgComponent, public INetCfgComponentBindings {
  public:
    Component(std::shared_ptr<Session> session, std::string id)
        : session_(std::move(session)), id_(std::move(id)) {}

    HRESULT QueryInterface(const IID& iid, void** object) override {
        if (object == nullptr)
            return E_POINTER;
        if (iid == IID_IUnknown || iid == IID_INetCfgComponent)
            *object = static_cast<INetCfgComponent*>(this);
        else if (iid == IID_INetCfgComponentBindings)
            *object = static_cast<INetCfgComponentBindings*>(this);
        else {
            *object = nullptr;
            return E_NOINTERFACE;
        }
        AddRef();
        return S_OK;
    }
    ULONG AddRef() override { return ++refs_; }
    ULONG Release() override { return ReleaseRef(this, refs_); }

    // Each getter fetches the store record fresh through Text, so a component removed from the
    // store fails on its next call.
    HRESULT GetDisplayName(LPWSTR* text) override {
        return Text(text, [](const NetComponent& c) { return c.displayName; });
    }
    HRESULT SetDisplayName(LPCWSTR) override { return E_NOTIMPL; }
    // Always empty text, but still E_UNEXPECTED when the component is no longer installed.
    HRESULT GetHelpText(LPWSTR* text) override {
        return Text(text, [](const NetComponent&) { return std::string(); });
    }
    HRESULT GetId(LPWSTR* id) override {
        return Text(id, [](const NetComponent& c) { return c.id; });
    }
    // flags is zeroed even when the component is gone and E_UNEXPECTED is returned.
    HRESULT GetCharacteristics(DWORD* flags) override {
        if (flags == nullptr)
            return E_POINTER;
        *flags = 0;
        return Lookup(*session_, id_) != nullptr ? S_OK : E_UNEXPECTED;
    }
    // The instance GUID is the record's bind name parsed as GUID text; E_FAIL when the bind name
    // is not in the braced form.
    HRESULT GetInstanceGuid(GUID* guid) override {
        const NetComponent* component = Lookup(*session_, id_);
        if (guid == nullptr)
            return E_POINTER;
        if (component == nullptr)
            return E_UNEXPECTED;
        return GuidFromText(component->bindName, guid) ? S_OK : E_FAIL;
    }
    // Returns the component id, the same text that GetId returns.
    HRESULT GetPnpDevNodeId(LPWSTR* id) override {
        return Text(id, [](const NetComponent& c) { return c.id; });
    }
    HRESULT GetClassGuid(GUID* guid) override {
        const NetComponent* component = Lookup(*session_, id_);
        if (guid == nullptr)
            return E_POINTER;
        if (component == nullptr)
            return E_UNEXPECTED;
        return GuidFromText(component->classGuid, guid) ? S_OK : E_FAIL;
    }
    HRESULT GetBindName(LPWSTR* name) override {
        return Text(name, [](const NetComponent& c) { return c.bindName; });
    }

    HRESULT BindTo(INetCfgComponent* lower) override { return ChangeBinding(lower, true); }
    HRESULT UnbindFrom(INetCfgComponent* lower) override { return ChangeBinding(lower, false); }
    // Reports no binding interface as supported, whatever is asked.
    HRESULT SupportsBindingInterface(DWORD, LPCWSTR) override { return S_FALSE; }
    // S_OK when the store records this component as bound to lower's bind name, S_FALSE otherwise;
    // errors from LowerBindName pass through.
    HRESULT IsBoundTo(INetCfgComponent* lower) override {
        std::string bindName;
        if (HRESULT hr = LowerBindName(lower, &bindName); hr != S_OK)
            return hr;
        return session_->store.IsBound(id_, bindName) ? S_OK : S_FALSE;
    }
    // Any lower component whose bind name can be read counts as bindable; nothing else is checked.
    HRESULT IsBindableTo(INetCfgComponent* lower) override {
        std::string bindName;
        return LowerBindName(lower, &bindName);
    }

  private:
    template <typename Field>
    HRESULT Text(LPWSTR* out, Field field) {
        if (out == nullptr)
            return E_POINTER;
        *out = nullptr;
        const NetComponent* component = Lookup(*session_, id_);
        if (component == nullptr)
            return E_UNEXPECTED;
        *out = AllocComText(field(*component));
        return *out != nullptr ? S_OK : E_OUTOFMEMORY;
    }

    // Checks this component first: NETCFG_E_NOT_INITIALIZED when the session is not initialized,
    // E_UNEXPECTED when it is but this id is no longer installed. The lower name is read through
    // the lower component's own interface, so any implementation is accepted, and its COM text is
    // freed here.
    HRESULT LowerBindName(INetCfgComponent* lower, std::string* bindName) {
        if (lower == nullptr)
            return E_POINTER;
        if (Lookup(*session_, id_) == nullptr)
            return session_->initialized ? E_UNEXPECTED : NETCFG_E_NOT_INITIALIZED;
        LPWSTR name = nullptr;
        if (HRESULT hr = lower->GetBindName(&name); FAILED(hr))
            return hr;
        *bindName = NarrowFromWide(name);
        FreeComText(name);
        return S_OK;
    }

    // The argument and installation checks run before the lock check, so a missing write lock is
    // reported only for an otherwise valid call; S_FALSE when the store reports no change.
    HRESULT ChangeBinding(INetCfgComponent* lower, bool bind) {
        std::string bindName;
        if (HRESULT hr = LowerBindName(lower, &bindName); hr != S_OK)
            return hr;
        if (session_->lockToken == 0)
            return NETCFG_E_NO_WRITE_LOCK;
        const BOOL changed =
            bind ? session_->store.Bind(id_, bindName) : session_->store.Unbind(id_, bindName);
        return changed ? S_OK : S_FALSE;
    }

    // Starts at one: the creator's reference belongs to whoever receives the pointer.
    std::atomic<ULONG> refs_{1};
    std::shared_ptr<Session> session_;
    std::string id_;
};

// Walks a list of ids copied when EnumComponents ran; components are built only when Next hands
// them out, so an id removed in between still yields an object whose calls fail.
class ComponentEnum final : public IEnumNetCfgComponent {
  public:
    ComponentEnum(std::shared_ptr<Session> session, std::vector<std::string> ids)
        : session_(std::move(session)), ids_(std::move(ids)) {}

    HRESULT QueryInterface(const IID& iid, void** object) override {
        if (object == nullptr)
            return E_POINTER;
        if (iid != IID_IUnknown && iid != IID_IEnumNetCfgComponent) {
            *object = nullptr;
            return E_NOINTERFACE;
        }
        *object = static_cast<IEnumNetCfgComponent*>(this);
        AddRef();
        return S_OK;
    }
    ULONG AddRef() override { return ++refs_; }
    ULONG Release() override { return ReleaseRef(this, refs_); }

    // Each item is a new Component with one reference that the caller must Release. Example: with
    // three ids and next_ at 2, Next(2, ...) fills one item, sets fetched to 1 and returns
    // S_FALSE.
    HRESULT Next(ULONG count, INetCfgComponent** items, ULONG* fetched) override {
        if (items == nullptr || (count > 1 && fetched == nullptr))
            return E_POINTER;
        ULONG given = 0;
        while (given < count && next_ < ids_.size()) {
            items[given++] = std::make_unique<Component>(session_, ids_[next_++]).release();
        }
        if (fetched != nullptr)
            *fetched = given;
        return given == count ? S_OK : S_FALSE;
    }
    HRESULT Skip(ULONG count) override {
        // Clamps at the end. Example: with three ids and next_ at 1, Skip(2) moves to 3, and since
        // that is the end the result is S_FALSE.
        next_ = std::min(ids_.size(), next_ + count);
        return next_ < ids_.size() ? S_OK : S_FALSE;
    }
    HRESULT Reset() override {
        next_ = 0;
        return S_OK;
    }
    // The copy gets its own id list at the same position, so advancing one leaves the other where
    // it was.
    HRESULT Clone(IEnumNetCfgComponent** copy) override {
        if (copy == nullptr)
            return E_POINTER;
        auto clone = std::make_unique<ComponentEnum>(session_, ids_);
        clone->next_ = next_;
        *copy = clone.release();
        return S_OK;
    }

  private:
    std::atomic<ULONG> refs_{1};
    std::shared_ptr<Session> session_;
    std::vector<std::string> ids_;
    std::size_t next_ = 0;
};

// Bound to one of the four classes that QueryNetCfgClass accepts, and installs or removes
// components of that class only.
class ClassSetup final : public INetCfgClassSetup {
  public:
    ClassSetup(std::shared_ptr<Session> session, const GUID& classGuid)
        : session_(std::move(session)), classGuid_(classGuid) {}

    HRESULT QueryInterface(const IID& iid, void** object) override {
        if (object == nullptr)
            return E_POINTER;
        if (iid != IID_IUnknown && iid != IID_INetCfgClassSetup) {
            *object = nullptr;
            return E_NOINTERFACE;
        }
        *object = static_cast<INetCfgClassSetup*>(this);
        AddRef();
        return S_OK;
    }
    ULONG AddRef() override { return ++refs_; }
    ULONG Release() override { return ReleaseRef(this, refs_); }

    HRESULT SelectAndInstall(HWND, OBO_TOKEN*, INetCfgComponent**) override { return E_NOTIMPL; }

    // Checks run in this order: session initialized, id present, narrowed id valid (non-empty, at
    // most 200 characters, no backslash), write lock held, and no component of another class under
    // that id. The token, flags and answer-file arguments are ignored, and the new record's
    // display name is its id.
    HRESULT Install(LPCWSTR id, OBO_TOKEN*, DWORD, DWORD, LPCWSTR, LPCWSTR,
                    INetCfgComponent** component) override {
        // Cleared first so every failure leaves the out pointer null.
        if (component != nullptr)
            *component = nullptr;
        if (!session_->initialized)
            return NETCFG_E_NOT_INITIALIZED;
        if (id == nullptr)
            return E_POINTER;
        const std::string narrow = NarrowFromWide(id);
        if (narrow.empty() || narrow.size() > 200 || narrow.find('\\') != std::string::npos)
            return E_INVALIDARG;
        if (session_->lockToken == 0)
            return NETCFG_E_NO_WRITE_LOCK;
        const std::string classText = GuidToText(classGuid_);
        // Compared ignoring case, so class text stored in lower case still matches the upper-case
        // text from GuidToText.
        if (const NetComponent* existing = session_->store.Find(narrow);
            existing != nullptr && !EqualsIgnoringCase(existing->classGuid, classText))
            return E_INVALIDARG;  // the id belongs to a component of another class
        NetComponent added;
        added.id = narrow;
        added.classGuid = classText;
        added.displayName = narrow;
        // The returned component is built from the stored record's id.
        const NetComponent& installed = session_->store.Add(added);
        if (component != nullptr)
            *component = std::make_unique<Component>(session_, installed.id).release();
        return S_OK;
    }

    // Uses only the component's interface methods, so any INetCfgComponent is accepted: its class
    // GUID must match this setup class, then its id is removed from the store, with E_INVALIDARG
    // when the store has no record to remove.
    HRESULT DeInstall(INetCfgComponent* component, OBO_TOKEN*, LPWSTR* references) override {
        if (references != nullptr)
            *references = nullptr;
        if (!session_->initialized)
            return NETCFG_E_NOT_INITIALIZED;
        if (component == nullptr)
            return E_POINTER;
        if (session_->lockToken == 0)
            return NETCFG_E_NO_WRITE_LOCK;
        GUID classGuid{};
        if (HRESULT hr = component->GetClassGuid(&classGuid); FAILED(hr))
            return hr;
        if (!(classGuid == classGuid_))
            return E_INVALIDARG;
        LPWSTR id = nullptr;
        if (HRESULT hr = component->GetId(&id); FAILED(hr))
            return hr;
        const std::string narrow = NarrowFromWide(id);
        FreeComText(id);
        return session_->store.Remove(narrow) ? S_OK : E_INVALIDARG;
    }

  private:
    std::atomic<ULONG> refs_{1};
    std::shared_ptr<Session> session_;
    GUID classGuid_;
};

// Its destructor gives back the write lock and marks the session uninitialized, so components that
// outlive it fail their lookups instead of writing to a store without the lock.
class NetCfg final : public INetCfg, public INetCfgLock {
  public:
    NetCfg() : session_(std::make_shared<Session>()) {}
    ~NetCfg() {
        if (session_->lockToken != 0)
            NetCfgStore::ReleaseWriteLock(session_->lockToken);
        session_->lockToken = 0;
        session_->initialized = false;
    }
    NetCfg(const NetCfg&) = delete;
    NetCfg& operator=(const NetCfg&) = delete;

    HRESULT QueryInterface(const IID& iid, void** object) override {
        if (object == nullptr)
            return E_POINTER;
        if (iid == IID_IUnknown || iid == IID_INetCfg)
            *object = static_cast<INetCfg*>(this);
        else if (iid == IID_INetCfgLock)
            *object = static_cast<INetCfgLock*>(this);
        else {
            *object = nullptr;
            return E_NOINTERFACE;
        }
        AddRef();
        return S_OK;
    }
    ULONG AddRef() override { return ++refs_; }
    ULONG Release() override { return ReleaseRef(this, refs_); }

    // A failed store Load returns E_FAIL and leaves the session uninitialized.
    HRESULT Initialize(void*) override {
        if (session_->initialized)
            return NETCFG_E_ALREADY_INITIALIZED;
        if (!session_->store.Load())
            return E_FAIL;
        session_->initialized = true;
        return S_OK;
    }
    // The write lock is kept; only ReleaseWriteLock or the destructor gives it back.
    HRESULT Uninitialize() override {
        if (!session_->initialized)
            return NETCFG_E_NOT_INITIALIZED;
        session_->initialized = false;  // what was not applied is dropped
        return S_OK;
    }
    HRESULT Apply() override {
        if (!session_->initialized)
            return NETCFG_E_NOT_INITIALIZED;
        if (session_->lockToken == 0)
            return NETCFG_E_NO_WRITE_LOCK;
        return session_->store.Save() ? S_OK : E_FAIL;
    }
    // Reloads the store, dropping changes not yet applied; unlike Apply, this needs no write lock.
    HRESULT Cancel() override {
        if (!session_->initialized)
            return NETCFG_E_NOT_INITIALIZED;
        return session_->store.Load() ? S_OK : E_FAIL;
    }
    // The ids are collected now, so later installs or removals do not change what this enumerator
    // lists.
    HRESULT EnumComponents(const GUID* classGuid, IEnumNetCfgComponent** components) override {
        if (components == nullptr)
            return E_POINTER;
        *components = nullptr;
        if (!session_->initialized)
            return NETCFG_E_NOT_INITIALIZED;
        std::vector<std::string> ids;
        for (const NetComponent& component : session_->store.Components()) {
            if (classGuid == nullptr ||
                EqualsIgnoringCase(component.classGuid, GuidToText(*classGuid)))
                ids.push_back(component.id);
        }
        *components = std::make_unique<ComponentEnum>(session_, std::move(ids)).release();
        return S_OK;
    }
    // An unknown id returns S_FALSE with a null component, not an error.
    HRESULT FindComponent(LPCWSTR id, INetCfgComponent** component) override {
        if (component == nullptr || id == nullptr)
            return E_POINTER;
        *component = nullptr;
        if (!session_->initialized)
            return NETCFG_E_NOT_INITIALIZED;
        const NetComponent* found = session_->store.Find(NarrowFromWide(id));
        if (found == nullptr)
            return S_FALSE;
        *component = std::make_unique<Component>(session_, found->id).release();
        return S_OK;
    }
    // The new ClassSetup starts with one reference that belongs to the caller, so no AddRef is
    // needed.
    HRESULT QueryNetCfgClass(const GUID* classGuid, const IID& iid, void** object) override {
        if (object == nullptr || classGuid == nullptr)
            return E_POINTER;
        *object = nullptr;
        if (!session_->initialized)
            return NETCFG_E_NOT_INITIALIZED;
        if (!IsSetupClass(*classGuid))
            return E_INVALIDARG;
        if (iid != IID_IUnknown && iid != IID_INetCfgClassSetup)
            return E_NOINTERFACE;
        *object = static_cast<INetCfgClassSetup*>(
            std::make_unique<ClassSetup>(session_, *classGuid).release());
        return S_OK;
    }

    // A session that already holds a token succeeds at once without asking the store. When the
    // store refuses, the result is S_FALSE and holder, if given, receives the current holder's
    // name for the caller to free with FreeComText. A null client narrows to an empty name.
    HRESULT AcquireWriteLock(DWORD timeoutMs, LPCWSTR client, LPWSTR* holder) override {
        if (holder != nullptr)
            *holder = nullptr;
        if (session_->lockToken != 0)
            return S_OK;
        std::string heldBy;
        std::uint32_t token = 0;
        if (NetCfgStore::AcquireWriteLock(timeoutMs, NarrowFromWide(client), &token, &heldBy)) {
            session_->lockToken = token;
            return S_OK;
        }
        if (holder != nullptr)
            *holder = AllocComText(heldBy);
        return S_FALSE;
    }
    // Without a token this only returns S_OK.
    HRESULT ReleaseWriteLock() override {
        if (session_->lockToken != 0)
            NetCfgStore::ReleaseWriteLock(session_->lockToken);
        session_->lockToken = 0;
        return S_OK;
    }
    // Asks the store, so it reports a lock held by any session, this one included.
    HRESULT IsWriteLocked(LPWSTR* holder) override {
        if (holder != nullptr)
            *holder = nullptr;
        const auto heldBy = NetCfgStore::WriteLockHolder();
        if (!heldBy)
            return S_FALSE;
        if (holder != nullptr)
            *holder = AllocComText(*heldBy);
        return S_OK;
    }

  private:
    std::atomic<ULONG> refs_{1};
    std::shared_ptr<Session> session_;
};

}  // namespace

// When QueryInterface rejects the iid, the count is still one, so the Release deletes the object
// and the caller gets a null pointer together with the error.
HRESULT CreateNetCfgObject(const IID& iid, void** object) {
    if (object == nullptr)
        return E_POINTER;
    *object = nullptr;
    auto created = std::make_unique<NetCfg>();
    // The new object starts with one reference; QueryInterface adds the caller's, and the
    // creation reference is dropped again.
    const HRESULT hr = static_cast<INetCfg*>(created.get())->QueryInterface(iid, object);
    static_cast<INetCfg*>(created.release())->Release();
    return hr;
}

// Allocated with malloc, so it must be freed with FreeComText, not delete. n bytes take n+1 16-bit
// units; for example, "abc" needs 8 bytes including the zero terminator. Returns null when
// allocation fails.
LPWSTR AllocComText(std::string_view text) {
    const std::u16string wide = WideFromNarrow(text);
    auto* out = static_cast<LPWSTR>(std::malloc((wide.size() + 1) * sizeof(WCHAR)));
    if (out == nullptr)
        return nullptr;
    std::memcpy(out, wide.c_str(), (wide.size() + 1) * sizeof(WCHAR));
    return out;
}

// Accepts null, as std::free does.
void FreeComText(void* text) {
    std::free(text);
}
