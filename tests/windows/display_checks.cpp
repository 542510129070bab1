// The DXGI output query against stand-in COM objects: every step can fail, every interface the
// query takes must be given back, and a full description must arrive field by field.
//
// The stand-ins are built on DXGI's C declarations (CINTERFACE): an object is a table of
// function pointers in which only the slots the query calls are filled, which is all a COM
// caller can see. This file declares no C++ COM class of its own.
#define CINTERFACE
#define COBJMACROS
#include <windows.h>
// <windows.h> first: the DXGI headers rely on its types; <initguid.h> defines the IIDs here.
#include <initguid.h>

#include <dxgi1_6.h>

#include <string>

#include "platform/display.h"
#include "tests/windows/check.h"
#include "tests/windows/checks.h"

namespace luxara::windows_test {
namespace {

using platform::OutputQueryStep;

// One stand-in object: its interface (a vtable pointer) first, then its reference count.
template <typename Interface, typename Vtbl>
struct Fake {
  Interface com;
  Vtbl vtbl;
  ULONG references;
  HRESULT result;  // what the object's one working method answers

  explicit Fake(HRESULT answer) : com{}, vtbl{}, references(1), result(answer) {
    com.lpVtbl = &vtbl;
    vtbl.AddRef = [](Interface* self) { return ++reinterpret_cast<Fake*>(self)->references; };
    vtbl.Release = [](Interface* self) { return --reinterpret_cast<Fake*>(self)->references; };
  }
  static Fake* Of(Interface* self) { return reinterpret_cast<Fake*>(self); }
};

using FakeOutput6 = Fake<IDXGIOutput6, IDXGIOutput6Vtbl>;
using FakeOutput = Fake<IDXGIOutput, IDXGIOutputVtbl>;
using FakeSwapchain4 = Fake<IDXGISwapChain4, IDXGISwapChain4Vtbl>;

// The objects of one display: a swap chain on an output that also offers IDXGIOutput6.
struct FakeDisplay {
  FakeOutput6 output6;
  FakeOutput output;
  FakeSwapchain4 swapchain;

  FakeDisplay(OutputQueryStep failing)
      : output6(failing == OutputQueryStep::kDescription ? DXGI_ERROR_NOT_CURRENTLY_AVAILABLE
                                                         : S_OK),
        output(failing == OutputQueryStep::kOutput6 ? E_NOINTERFACE : S_OK),
        swapchain(failing == OutputQueryStep::kContainingOutput ? DXGI_ERROR_NOT_FOUND : S_OK),
        swapchain_interface_result(failing == OutputQueryStep::kNativeSwapchain ? E_NOINTERFACE
                                                                                : S_OK) {
    output6.vtbl.GetDesc1 = [](IDXGIOutput6* self, DXGI_OUTPUT_DESC1* desc) {
      FakeOutput6* fake = FakeOutput6::Of(self);
      if (FAILED(fake->result)) {
        return fake->result;
      }
      *desc = {};
      desc->BitsPerColor = 10;
      desc->ColorSpace = DXGI_COLOR_SPACE_RGB_FULL_G2084_NONE_P2020;
      desc->RedPrimary[0] = 0.708f;
      desc->GreenPrimary[1] = 0.797f;
      desc->BluePrimary[0] = 0.131f;
      desc->WhitePoint[1] = 0.329f;
      desc->MinLuminance = 0.01f;
      desc->MaxLuminance = 1015.5f;
      desc->MaxFullFrameLuminance = 600.0f;
      return S_OK;
    };
    output.vtbl.QueryInterface = [](IDXGIOutput* self, REFIID iid, void** out) -> HRESULT {
      *out = nullptr;
      FakeOutput* fake = FakeOutput::Of(self);
      if (!IsEqualIID(iid, IID_IDXGIOutput6) || FAILED(fake->result)) {
        return E_NOINTERFACE;
      }
      FakeDisplay* display = Owner(fake);
      ++display->output6.references;
      *out = &display->output6.com;
      return S_OK;
    };
    swapchain.vtbl.QueryInterface = [](IDXGISwapChain4* self, REFIID iid, void** out) -> HRESULT {
      *out = nullptr;
      FakeDisplay* display = Owner(FakeSwapchain4::Of(self));
      if (!IsEqualIID(iid, IID_IDXGISwapChain4) || FAILED(display->swapchain_interface_result)) {
        return E_NOINTERFACE;
      }
      ++display->swapchain.references;
      *out = self;
      return S_OK;
    };
    swapchain.vtbl.GetContainingOutput = [](IDXGISwapChain4* self, IDXGIOutput** out) {
      *out = nullptr;
      FakeSwapchain4* fake = FakeSwapchain4::Of(self);
      if (FAILED(fake->result)) {
        return fake->result;
      }
      FakeDisplay* display = Owner(fake);
      ++display->output.references;
      *out = &display->output.com;
      return S_OK;
    };
  }
  FakeDisplay(const FakeDisplay&) = delete;
  FakeDisplay& operator=(const FakeDisplay&) = delete;

  bool Balanced() const {
    return output6.references == 1 && output.references == 1 && swapchain.references == 1;
  }
  uint64_t native() { return reinterpret_cast<uint64_t>(&swapchain.com); }

  HRESULT swapchain_interface_result;

 private:
  static FakeDisplay* Owner(FakeOutput* fake) {
    return reinterpret_cast<FakeDisplay*>(reinterpret_cast<char*>(fake) -
                                          offsetof(FakeDisplay, output));
  }
  static FakeDisplay* Owner(FakeSwapchain4* fake) {
    return reinterpret_cast<FakeDisplay*>(reinterpret_cast<char*>(fake) -
                                          offsetof(FakeDisplay, swapchain));
  }
};

}  // namespace

void RunDisplayChecks() {
  const struct {
    OutputQueryStep failing;
    const char* what;
  } cases[] = {
      {OutputQueryStep::kNativeSwapchain, "no IDXGISwapChain4"},
      {OutputQueryStep::kContainingOutput, "no containing output"},
      {OutputQueryStep::kOutput6, "no IDXGIOutput6"},
      {OutputQueryStep::kDescription, "GetDesc1 fails"},
  };
  for (const auto& c : cases) {
    FakeDisplay display(c.failing);
    const platform::OutputQuery query = platform::QueryOutputDescription(display.native());
    Check(query.failed_step == c.failing && display.Balanced(),
          std::string("DXGI output query, ") + c.what +
              ": fails at that step and releases every interface it took");
  }

  FakeDisplay display(OutputQueryStep::kNone);
  const platform::OutputQuery query = platform::QueryOutputDescription(display.native());
  const platform::OutputDescription& desc = query.description;
  Check(query.failed_step == OutputQueryStep::kNone && display.Balanced(),
        "DXGI output query succeeds and releases every interface it took");
  Check(desc.color_space == 12 && desc.bits_per_color == 10 && desc.max_luminance == 1015.5f &&
            desc.min_luminance == 0.01f && desc.max_full_frame_luminance == 600.0f &&
            desc.red_primary[0] == 0.708f && desc.green_primary[1] == 0.797f &&
            desc.blue_primary[0] == 0.131f && desc.white_point[1] == 0.329f,
        "DXGI output query hands over the output's description field by field");
}

}  // namespace luxara::windows_test
