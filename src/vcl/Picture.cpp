#include "vcl/Picture.h"

#include <wincodec.h>

#include <algorithm>
#include <utility>

#include "base/Reports.h"
#include "vcl/Graphics.h"

namespace vcl {
namespace {

#define TSU_CHECK(call)                                              \
    do {                                                             \
        if (FAILED(call)) return base::reports::PictureUnreadable(); \
    } while (false)

bool IsAlphaFormat(const WICPixelFormatGUID& format) {
    for (const GUID& alpha :
         {GUID_WICPixelFormat32bppBGRA, GUID_WICPixelFormat32bppRGBA, GUID_WICPixelFormat32bppPBGRA,
          GUID_WICPixelFormat64bppRGBA, GUID_WICPixelFormat64bppBGRA}) {
        if (IsEqualGUID(format, alpha)) return true;
    }
    return false;
}

// The system's PNG decoder on the bytes, made by its class: the factory's
// own way would first try every decoder it knows on them.
base::Result<win::ComPtr<IWICBitmapDecoder>> PngDecoder(IWICImagingFactory& factory,
                                                        const void* data, std::size_t size) {
    win::ComPtr<IWICStream> stream;
    TSU_CHECK(factory.CreateStream(stream.put()));
    TSU_CHECK(stream->InitializeFromMemory(static_cast<BYTE*>(const_cast<void*>(data)),
                                           static_cast<DWORD>(size)));
    win::ComPtr<IWICBitmapDecoder> decoder;
    TSU_CHECK(CoCreateInstance(CLSID_WICPngDecoder, nullptr, CLSCTX_INPROC_SERVER,
                               IID_IWICBitmapDecoder, reinterpret_cast<void**>(decoder.put())));
    TSU_CHECK(decoder->Initialize(stream.get(), WICDecodeMetadataCacheOnDemand));
    return decoder;
}

// The frame's pixels as the bitmap holds them, premultiplied 32-bit with
// alpha and 24-bit without: the frame itself when it has that format.
base::Result<win::ComPtr<IWICBitmapSource>> BitmapPixels(IWICImagingFactory& factory,
                                                         IWICBitmapFrameDecode& frame,
                                                         const WICPixelFormatGUID& format) {
    const WICPixelFormatGUID& wanted =
        IsAlphaFormat(format) ? GUID_WICPixelFormat32bppPBGRA : GUID_WICPixelFormat24bppBGR;
    win::ComPtr<IWICBitmapSource> pixels;
    if (IsEqualGUID(format, wanted)) {
        TSU_CHECK(
            frame.QueryInterface(IID_IWICBitmapSource, reinterpret_cast<void**>(pixels.put())));
        return pixels;
    }
    win::ComPtr<IWICFormatConverter> converter;
    TSU_CHECK(factory.CreateFormatConverter(converter.put()));
    TSU_CHECK(converter->Initialize(&frame, wanted, WICBitmapDitherTypeNone, nullptr, 0.0,
                                    WICBitmapPaletteTypeCustom));
    TSU_CHECK(
        converter->QueryInterface(IID_IWICBitmapSource, reinterpret_cast<void**>(pixels.put())));
    return pixels;
}

// Rows of an opaque picture copied at a time. GDI converts its 24-bit pixels
// to the DC's format through a copy of the area drawn (Wine as one block); a
// band's copy is small enough to be reused, not mapped anew at every paint.
constexpr int kBandRows = 32;

UINT Stride(int width, int bitsPerPixel) {
    return ((static_cast<UINT>(width) * bitsPerPixel + 31) / 32) * 4;
}

}  // namespace

TPicture::TPicture() = default;
TPicture::~TPicture() = default;

base::Status TPicture::LoadPng(const void* data, std::size_t size) {
    win::ComPtr<IWICImagingFactory> factory;
    TSU_CHECK(CoCreateInstance(CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER,
                               IID_IWICImagingFactory, reinterpret_cast<void**>(factory.put())));
    TSU_ASSIGN(const win::ComPtr<IWICBitmapDecoder> decoder,
               PngDecoder(*factory.get(), data, size));
    win::ComPtr<IWICBitmapFrameDecode> frame;
    TSU_CHECK(decoder->GetFrame(0, frame.put()));
    WICPixelFormatGUID format{};
    TSU_CHECK(frame->GetPixelFormat(&format));
    UINT width = 0, height = 0;
    TSU_CHECK(frame->GetSize(&width, &height));
    const bool alpha = IsAlphaFormat(format);
    TSU_ASSIGN(win::ComPtr<IWICBitmapSource> pixels,
               BitmapPixels(*factory.get(), *frame.get(), format));

    // The bitmap now; its pages are written when the pixels are decoded.
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(info.bmiHeader);
    info.bmiHeader.biWidth = static_cast<LONG>(width);
    info.bmiHeader.biHeight = -static_cast<LONG>(height);  // top-down
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = alpha ? 32 : 24;
    info.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    win::UniqueBitmap bitmap(CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0));
    if (!bitmap) return base::reports::OutOfSystemResources();

    dc_.reset();
    bitmap_ = std::move(bitmap);
    dc_.reset(CreateCompatibleDC(nullptr));
    SelectObject(dc_.get(), bitmap_.get());
    bits_ = bits;
    width_ = static_cast<int>(width);
    height_ = static_cast<int>(height);
    hasAlpha_ = alpha;
    decoded_ = false;
    pending_ = std::move(pixels);
    return {};
}

void TPicture::Decode() {
    // Once, whatever comes of it: the codecs are let go here.
    const win::ComPtr<IWICBitmapSource> source = std::move(pending_);
    const UINT stride = Stride(width_, hasAlpha_ ? 32 : 24);
    decoded_ = SUCCEEDED(source->CopyPixels(nullptr, stride, stride * static_cast<UINT>(height_),
                                            static_cast<BYTE*>(bits_)));
}

void TPicture::Draw(HDC dc, int x, int y) {
    if (pending_) Decode();
    if (!decoded_) return;
    if (hasAlpha_) {
        const BLENDFUNCTION blend{AC_SRC_OVER, 0, 255, AC_SRC_ALPHA};
        GdiAlphaBlend(dc, x, y, width_, height_, dc_.get(), 0, 0, width_, height_, blend);
    } else {
        for (int top = 0; top < height_; top += kBandRows) {
            const int rows = std::min(kBandRows, height_ - top);
            BitBlt(dc, x, y + top, width_, rows, dc_.get(), 0, top, SRCCOPY);
        }
    }
}

}  // namespace vcl
