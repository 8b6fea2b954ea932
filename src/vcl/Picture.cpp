#include "vcl/Picture.h"

#include <wincodec.h>

#include <cstring>

#include "base/Exceptions.h"
#include "vcl/Graphics.h"
#include "win/ComPtr.h"

namespace vcl {
namespace {

void Check(HRESULT result) {
    if (FAILED(result)) base::Raise(u"The picture cannot be read");
}

bool IsAlphaFormat(const WICPixelFormatGUID& format) {
    for (const GUID& alpha :
         {GUID_WICPixelFormat32bppBGRA, GUID_WICPixelFormat32bppRGBA, GUID_WICPixelFormat32bppPBGRA,
          GUID_WICPixelFormat64bppRGBA, GUID_WICPixelFormat64bppBGRA}) {
        if (IsEqualGUID(format, alpha)) return true;
    }
    return false;
}

}  // namespace

void TPicture::LoadPng(const void* data, std::size_t size) {
    win::ComPtr<IWICImagingFactory> factory;
    Check(CoCreateInstance(CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER,
                           IID_IWICImagingFactory, reinterpret_cast<void**>(factory.put())));
    win::ComPtr<IWICStream> stream;
    Check(factory->CreateStream(stream.put()));
    Check(stream->InitializeFromMemory(static_cast<BYTE*>(const_cast<void*>(data)),
                                       static_cast<DWORD>(size)));
    win::ComPtr<IWICBitmapDecoder> decoder;
    Check(factory->CreateDecoderFromStream(stream.get(), &GUID_ContainerFormatPng,
                                           WICDecodeMetadataCacheOnDemand, decoder.put()));
    win::ComPtr<IWICBitmapFrameDecode> frame;
    Check(decoder->GetFrame(0, frame.put()));
    WICPixelFormatGUID format{};
    Check(frame->GetPixelFormat(&format));
    UINT width = 0, height = 0;
    Check(frame->GetSize(&width, &height));
    win::ComPtr<IWICFormatConverter> converter;
    Check(factory->CreateFormatConverter(converter.put()));
    Check(converter->Initialize(frame.get(), GUID_WICPixelFormat32bppPBGRA, WICBitmapDitherTypeNone,
                                nullptr, 0.0, WICBitmapPaletteTypeCustom));

    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(info.bmiHeader);
    info.bmiHeader.biWidth = static_cast<LONG>(width);
    info.bmiHeader.biHeight = -static_cast<LONG>(height);  // top-down
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    win::UniqueBitmap bitmap(CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0));
    if (!bitmap) base::Raise<base::EOutOfResources>(u"Out of system resources");
    const UINT stride = width * 4;
    Check(converter->CopyPixels(nullptr, stride, stride * height, static_cast<BYTE*>(bits)));

    dc_.reset();
    bitmap_ = std::move(bitmap);
    dc_.reset(CreateCompatibleDC(nullptr));
    SelectObject(dc_.get(), bitmap_.get());
    width_ = static_cast<int>(width);
    height_ = static_cast<int>(height);
    hasAlpha_ = IsAlphaFormat(format);
}

void TPicture::Draw(HDC dc, int x, int y) const {
    if (!dc_) return;
    if (hasAlpha_) {
        const BLENDFUNCTION blend{AC_SRC_OVER, 0, 255, AC_SRC_ALPHA};
        GdiAlphaBlend(dc, x, y, width_, height_, dc_.get(), 0, 0, width_, height_, blend);
    } else {
        BitBlt(dc, x, y, width_, height_, dc_.get(), 0, 0, SRCCOPY);
    }
}

}  // namespace vcl
