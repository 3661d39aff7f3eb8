/*
 * Copies a window's pixels off the screen through GDI and moves such pictures to and from PNG
 * files through WIC. CaptureWindow fills a Picture, SavePng packs it into 24-bit rows for the
 * encoder, and LoadPng turns a file back into the same 32-bit form. Both sources of pixels clear
 * the top byte, so captured and loaded pictures can be compared value by value. The PNG functions
 * start COM for their own duration and need no set-up by the caller.
 */
#include "window_shot.h"

#include <wincodec.h>

#include <cstdio>
#include <cstring>

namespace freshen::test {
namespace {

// Holds one reference to a COM object.
template <typename T>
class ComRef {
 public:
  ComRef() = default;
  ~ComRef() {
    if (mObject) mObject->Release();
  }
  ComRef(const ComRef&) = delete;
  ComRef& operator=(const ComRef&) = delete;
  // For calls that return a new reference. It doesn't release a pointer already held, so pass it
  // only while the object is empty.
  T** Out() { return &mObject; }
  T* Get() const { return mObject; }
  T* operator->() const { return mObject; }

 private:
  T* mObject = nullptr;
};

// COM for this thread while the object lives.
class ComScope {
 public:
  // S_FALSE (COM already started on this thread) counts as success and needs its own
  // CoUninitialize; a failed start must not be balanced by one.
  ComScope() : mStarted(SUCCEEDED(CoInitializeEx(nullptr, COINIT_MULTITHREADED))) {}
  ~ComScope() {
    if (mStarted) CoUninitialize();
  }
  ComScope(const ComScope&) = delete;
  ComScope& operator=(const ComScope&) = delete;

 private:
  bool mStarted;
};

// For example, step "writing the PNG file" with E_FAIL gives "writing the PNG file failed with
// 0x80004005".
std::string Failed(const char* step, HRESULT result) {
  char text[96];
  std::snprintf(text, sizeof text, "%s failed with 0x%08lX", step, static_cast<unsigned long>(result));
  return text;
}

bool MakeFactory(ComRef<IWICImagingFactory>& factory, std::string& failure) {
  const HRESULT made = CoCreateInstance(CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER,
                                        IID_IWICImagingFactory, reinterpret_cast<void**>(factory.Out()));
  if (FAILED(made)) failure = Failed("CoCreateInstance(WICImagingFactory)", made);
  return SUCCEEDED(made);
}

}  // namespace

// The window's own DC covers its frame and caption; Wine and Windows give what the screen shows there.
bool CaptureWindow(HWND window, Picture& picture) {
  RECT box{};
  if (!GetWindowRect(window, &box)) return false;
  picture.width = box.right - box.left;
  picture.height = box.bottom - box.top;
  if (picture.width <= 0 || picture.height <= 0) return false;
  HDC source = GetWindowDC(window);
  if (!source) return false;
  HDC memory = CreateCompatibleDC(source);
  BITMAPINFO format{};
  format.bmiHeader.biSize = sizeof format.bmiHeader;
  format.bmiHeader.biWidth = picture.width;
  format.bmiHeader.biHeight = -picture.height;  // top-down rows
  format.bmiHeader.biPlanes = 1;
  // At four bytes a pixel the rows need no padding, so the whole bitmap can be copied in one piece
  // below.
  format.bmiHeader.biBitCount = 32;
  format.bmiHeader.biCompression = BI_RGB;
  void* bits = nullptr;
  HBITMAP bitmap = CreateDIBSection(memory, &format, DIB_RGB_COLORS, &bits, nullptr, 0);
  bool copied = false;
  if (memory && bitmap) {
    HGDIOBJ old = SelectObject(memory, bitmap);
    copied = BitBlt(memory, 0, 0, picture.width, picture.height, source, 0, 0, SRCCOPY | CAPTUREBLT) != FALSE;
    // GDI may batch its drawing; the copy must be finished before the bitmap's memory is read
    // directly.
    GdiFlush();
    if (copied) {
      picture.pixels.resize(static_cast<std::size_t>(picture.width) * picture.height);
      std::memcpy(picture.pixels.data(), bits, picture.pixels.size() * sizeof(std::uint32_t));
      // The fourth byte of a BI_RGB pixel has no defined meaning.
      for (std::uint32_t& pixel : picture.pixels) pixel &= 0xFFFFFFu;
    }
    // A bitmap can't be deleted while it is selected into a DC, so the old one goes back first.
    SelectObject(memory, old);
  }
  if (bitmap) DeleteObject(bitmap);
  if (memory) DeleteDC(memory);
  ReleaseDC(window, source);
  return copied;
}

bool SavePng(const Picture& picture, const std::wstring& path, std::string& failure) {
  // Declared first and so destroyed last: the references below are released before COM is shut
  // down.
  ComScope com;
  ComRef<IWICImagingFactory> factory;
  if (!MakeFactory(factory, failure)) return false;
  ComRef<IWICStream> stream;
  ComRef<IWICBitmapEncoder> encoder;
  ComRef<IWICBitmapFrameEncode> frame;
  // Each step runs only if those before it succeeded, so the result keeps the first error.
  HRESULT result = factory->CreateStream(stream.Out());
  if (SUCCEEDED(result)) result = stream->InitializeFromFilename(path.c_str(), GENERIC_WRITE);
  if (SUCCEEDED(result)) result = factory->CreateEncoder(GUID_ContainerFormatPng, nullptr, encoder.Out());
  if (SUCCEEDED(result)) result = encoder->Initialize(stream.Get(), WICBitmapEncoderNoCache);
  if (SUCCEEDED(result)) result = encoder->CreateNewFrame(frame.Out(), nullptr);
  if (SUCCEEDED(result)) result = frame->Initialize(nullptr);
  if (SUCCEEDED(result))
    result = frame->SetSize(static_cast<UINT>(picture.width), static_cast<UINT>(picture.height));
  WICPixelFormatGUID format = GUID_WICPixelFormat24bppBGR;
  if (SUCCEEDED(result)) result = frame->SetPixelFormat(&format);
  // SetPixelFormat writes back the format the encoder will really use; any other would misread the
  // rows packed below.
  if (SUCCEEDED(result) && !IsEqualGUID(format, GUID_WICPixelFormat24bppBGR)) result = E_FAIL;
  if (FAILED(result)) {
    failure = Failed("preparing the PNG encoder", result);
    return false;
  }
  const UINT stride = static_cast<UINT>(picture.width) * 3;
  std::vector<BYTE> rows(static_cast<std::size_t>(stride) * picture.height);
  for (std::size_t i = 0; i < picture.pixels.size(); ++i) {
    // Blue comes first: 0x112233 becomes the bytes 33 22 11. The picture must hold exactly width *
    // height pixels, since rows is sized from those.
    rows[i * 3] = static_cast<BYTE>(picture.pixels[i]);
    rows[i * 3 + 1] = static_cast<BYTE>(picture.pixels[i] >> 8);
    rows[i * 3 + 2] = static_cast<BYTE>(picture.pixels[i] >> 16);
  }
  result = frame->WritePixels(static_cast<UINT>(picture.height), stride, static_cast<UINT>(rows.size()), rows.data());
  // The frame has to be committed before the encoder that contains it.
  if (SUCCEEDED(result)) result = frame->Commit();
  if (SUCCEEDED(result)) result = encoder->Commit();
  if (FAILED(result)) failure = Failed("writing the PNG file", result);
  return SUCCEEDED(result);
}

bool LoadPng(const std::wstring& path, Picture& picture, std::string& failure) {
  ComScope com;
  ComRef<IWICImagingFactory> factory;
  if (!MakeFactory(factory, failure)) return false;
  ComRef<IWICBitmapDecoder> decoder;
  ComRef<IWICBitmapFrameDecode> frame;
  ComRef<IWICFormatConverter> converter;
  HRESULT result = factory->CreateDecoderFromFilename(path.c_str(), nullptr, GENERIC_READ,
                                                      WICDecodeMetadataCacheOnDemand, decoder.Out());
  GUID container{};
  if (SUCCEEDED(result)) result = decoder->GetContainerFormat(&container);
  // WIC picks a decoder by the file's content, so another image format would otherwise load under
  // a PNG name.
  if (SUCCEEDED(result) && !IsEqualGUID(container, GUID_ContainerFormatPng)) result = E_FAIL;
  if (SUCCEEDED(result)) result = decoder->GetFrame(0, frame.Out());
  if (SUCCEEDED(result)) result = factory->CreateFormatConverter(converter.Out());
  if (SUCCEEDED(result))
    result = converter->Initialize(frame.Get(), GUID_WICPixelFormat32bppBGR, WICBitmapDitherTypeNone, nullptr, 0,
                                   WICBitmapPaletteTypeCustom);
  UINT width = 0;
  UINT height = 0;
  if (SUCCEEDED(result)) result = converter->GetSize(&width, &height);
  // The limit also keeps the byte count within a UINT: 16384 * 16384 * 4 is 2^30. Until here the
  // caller's picture is untouched.
  if (FAILED(result) || width == 0 || height == 0 || width > 16384 || height > 16384) {
    failure = FAILED(result) ? Failed("reading the PNG file", result) : "the PNG file holds no usable picture";
    return false;
  }
  picture.width = static_cast<int>(width);
  picture.height = static_cast<int>(height);
  picture.pixels.assign(static_cast<std::size_t>(width) * height, 0);
  result = converter->CopyPixels(nullptr, width * 4, static_cast<UINT>(picture.pixels.size() * 4),
                                 reinterpret_cast<BYTE*>(picture.pixels.data()));
  if (FAILED(result)) {
    failure = Failed("decoding the PNG file", result);
    return false;
  }
  for (std::uint32_t& pixel : picture.pixels) pixel &= 0xFFFFFFu;
  return true;
}

}  // namespace freshen::test
