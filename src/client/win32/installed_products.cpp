// Installed products on Windows: the installer's product functions, and the management service's
// product objects reached over COM.
#include "platform/installed_products.h"

#include <windows.h>

#include <msi.h>
#include <oleauto.h>
#include <wbemidl.h>

#include <algorithm>
#include <map>
#include <mutex>
#include <vector>

#include "platform/settings_store.h"
#include "win32/wide_string.h"

namespace freshen::platform {
namespace {

// A product code in braces and its terminator.
constexpr DWORD kProductCodeBuffer = 39;
// Rounds of asking again for a property that keeps growing under us.
constexpr int kMaxReadRounds = 16;
// A step called before the one it builds on.
constexpr std::int32_t kOutOfOrder = static_cast<std::int32_t>(E_UNEXPECTED);

bool HasNull(std::u16string_view text) { return text.find(u'\0') != std::u16string_view::npos; }

// A COM interface pointer that releases itself.
template <typename Interface>
class ComPtr {
 public:
  ComPtr() = default;
  ~ComPtr() { Reset(); }
  ComPtr(const ComPtr&) = delete;
  ComPtr& operator=(const ComPtr&) = delete;
  Interface* Get() const { return mPointer; }
  Interface** Receive() {
    Reset();
    return &mPointer;
  }
  Interface* operator->() const { return mPointer; }
  explicit operator bool() const { return mPointer != nullptr; }
  void Reset() {
    if (mPointer != nullptr) mPointer->Release();
    mPointer = nullptr;
  }

 private:
  Interface* mPointer = nullptr;
};

// A BSTR copy of a text, freed with the object; null when the text holds a null character.
class Bstr {
 public:
  explicit Bstr(std::u16string_view text)
      : mText(HasNull(text) ? nullptr
                            : SysAllocStringLen(Wide(text).c_str(), static_cast<UINT>(text.size()))) {}
  ~Bstr() { SysFreeString(mText); }
  Bstr(const Bstr&) = delete;
  Bstr& operator=(const Bstr&) = delete;
  BSTR Get() const { return mText; }

 private:
  BSTR mText;
};

}  // namespace

std::int32_t EnumInstallerProducts(std::uint32_t index, std::u16string& productCode) {
  // The installer counts its enumeration for the whole process and refuses an index that does not
  // follow the one asked last. So a scan lists every code at index 0, one thread at a time, and the
  // thread's later indices are answered from its list. (A map by thread id: a thread_local list
  // crashed at thread exit in this toolchain's runtime.)
  struct ProductList {
    std::vector<std::u16string> codes;
    std::int32_t end = kErrorNoMoreItems;
  };
  static std::mutex lock;
  static std::map<DWORD, ProductList> lists;
  const std::lock_guard guard(lock);
  ProductList& list = lists[GetCurrentThreadId()];
  if (index == 0) {
    list = {};
    for (DWORD next = 0;; ++next) {
      wchar_t code[kProductCodeBuffer] = {};
      const UINT result = MsiEnumProductsW(next, code);
      if (result != ERROR_SUCCESS) {
        list.end = static_cast<std::int32_t>(result);
        break;
      }
      list.codes.push_back(FromWide(code));
    }
  }
  if (index < list.codes.size()) {
    productCode = list.codes[index];
    return kErrorSuccess;
  }
  const std::int32_t end = list.end;
  lists.erase(GetCurrentThreadId());  // the scan is over
  return end;
}

std::int32_t GetInstallerProductInfo(std::u16string_view productCode, std::u16string_view property,
                                     std::u16string& value, std::size_t capacity) {
  if (HasNull(productCode) || HasNull(property)) return kErrorInvalidParameter;
  const std::wstring code = Wide(productCode);
  const std::wstring name = Wide(property);
  // The length first, so that a buffer is made only as large as the value: the capacity is a limit,
  // not a size to allocate.
  DWORD length = 0;
  UINT result = MsiGetProductInfoW(code.c_str(), name.c_str(), nullptr, &length);
  for (int round = 0; result == ERROR_SUCCESS && round < kMaxReadRounds; ++round) {
    if (length >= capacity) return kErrorMoreData;
    std::wstring buffer(static_cast<std::size_t>(length) + 1, L'\0');
    DWORD got = length + 1;
    result = MsiGetProductInfoW(code.c_str(), name.c_str(), buffer.data(), &got);
    if (result == ERROR_MORE_DATA) {
      length = got;
      result = ERROR_SUCCESS;
      continue;
    }
    if (result != ERROR_SUCCESS) break;
    value = FromWide(std::wstring_view(buffer.data(), std::min<DWORD>(got, length)));
    return kErrorSuccess;
  }
  return result != ERROR_SUCCESS ? static_cast<std::int32_t>(result) : kErrorMoreData;
}

struct ProductObject::Impl {
  ComPtr<IWbemClassObject> object;
};

ProductObject::ProductObject() = default;
ProductObject::~ProductObject() = default;
ProductObject::ProductObject(ProductObject&&) noexcept = default;
ProductObject& ProductObject::operator=(ProductObject&&) noexcept = default;

std::int32_t ProductObject::Get(std::u16string_view name, PropertyValue& value) const {
  if (!mImpl || !mImpl->object || HasNull(name)) return kWbemNotFound;
  VARIANT variant;
  VariantInit(&variant);
  const HRESULT result = mImpl->object->Get(Wide(name).c_str(), 0, &variant, nullptr, nullptr);
  if (FAILED(result)) return static_cast<std::int32_t>(result);
  value.IsText = V_VT(&variant) == VT_BSTR;
  value.Text.clear();
  if (value.IsText && V_BSTR(&variant) != nullptr)
    value.Text = FromWide(std::wstring_view(V_BSTR(&variant), SysStringLen(V_BSTR(&variant))));
  VariantClear(&variant);
  return kWbemNoError;
}

// Members are released in the reverse order of their acquisition, before COM is left.
struct ProductQuery::Impl {
  bool comEntered = false;
  ComPtr<IWbemLocator> locator;
  ComPtr<IWbemServices> services;
  ComPtr<IEnumWbemClassObject> enumerator;

  ~Impl() {
    enumerator.Reset();
    services.Reset();
    locator.Reset();
    if (comEntered) CoUninitialize();
  }
};

ProductQuery::ProductQuery() : mImpl(std::make_unique<Impl>()) {}
ProductQuery::~ProductQuery() = default;

std::int32_t ProductQuery::InitializeThread() {
  if (mImpl->comEntered) return kWbemNoError;
  const HRESULT result = CoInitializeEx(nullptr, COINIT_MULTITHREADED);
  if (FAILED(result)) return static_cast<std::int32_t>(result);
  // S_FALSE too: the thread was in COM already, and this entry is left like any other.
  mImpl->comEntered = true;
  return kWbemNoError;
}

std::int32_t ProductQuery::InitializeSecurity() {
  const HRESULT result = CoInitializeSecurity(nullptr, -1, nullptr, nullptr, RPC_C_AUTHN_LEVEL_DEFAULT,
                                              RPC_C_IMP_LEVEL_IMPERSONATE, nullptr, EOAC_NONE, nullptr);
  // The process's security is set once; an earlier query of this process has set it already, to the
  // same values, so a later one goes on under it.
  if (result == RPC_E_TOO_LATE) return kWbemNoError;
  return FAILED(result) ? static_cast<std::int32_t>(result) : kWbemNoError;
}

std::int32_t ProductQuery::CreateLocator() {
  const HRESULT result = CoCreateInstance(CLSID_WbemLocator, nullptr, CLSCTX_INPROC_SERVER, IID_IWbemLocator,
                                          reinterpret_cast<void**>(mImpl->locator.Receive()));
  return FAILED(result) ? static_cast<std::int32_t>(result) : kWbemNoError;
}

std::int32_t ProductQuery::ConnectServer(std::u16string_view nameSpace) {
  if (!mImpl->locator) return kOutOfOrder;
  const Bstr path(nameSpace);
  if (path.Get() == nullptr) return static_cast<std::int32_t>(WBEM_E_INVALID_NAMESPACE);
  const HRESULT result = mImpl->locator->ConnectServer(path.Get(), nullptr, nullptr, nullptr, 0, nullptr,
                                                       nullptr, mImpl->services.Receive());
  return FAILED(result) ? static_cast<std::int32_t>(result) : kWbemNoError;
}

std::int32_t ProductQuery::SetProxyBlanket() {
  if (!mImpl->services) return kOutOfOrder;
  const HRESULT result =
      CoSetProxyBlanket(mImpl->services.Get(), RPC_C_AUTHN_WINNT, RPC_C_AUTHZ_NONE, nullptr,
                        RPC_C_AUTHN_LEVEL_CALL, RPC_C_IMP_LEVEL_IMPERSONATE, nullptr, EOAC_NONE);
  return FAILED(result) ? static_cast<std::int32_t>(result) : kWbemNoError;
}

std::int32_t ProductQuery::ExecQuery(std::u16string_view language, std::u16string_view query) {
  if (!mImpl->services) return kOutOfOrder;
  const Bstr languageText(language);
  const Bstr queryText(query);
  if (languageText.Get() == nullptr || queryText.Get() == nullptr) return kWbemInvalidQuery;
  const HRESULT result = mImpl->services->ExecQuery(languageText.Get(), queryText.Get(),
                                                    WBEM_FLAG_FORWARD_ONLY | WBEM_FLAG_RETURN_IMMEDIATELY,
                                                    nullptr, mImpl->enumerator.Receive());
  return FAILED(result) ? static_cast<std::int32_t>(result) : kWbemNoError;
}

std::int32_t ProductQuery::Next(std::uint32_t timeoutMs, ProductObject& object) {
  if (!mImpl->enumerator) return kOutOfOrder;
  auto impl = std::make_unique<ProductObject::Impl>();
  ULONG returned = 0;
  // WBEM_INFINITE is the timeout's all-ones value.
  const HRESULT result =
      mImpl->enumerator->Next(static_cast<long>(timeoutMs), 1, impl->object.Receive(), &returned);
  if (returned == 0 || !impl->object) {
    impl->object.Reset();
    return result == WBEM_S_NO_ERROR ? kWbemNoMoreObjects : static_cast<std::int32_t>(result);
  }
  object.mImpl = std::move(impl);
  return kWbemNoError;
}

}  // namespace freshen::platform
