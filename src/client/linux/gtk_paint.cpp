// Pictures and the client's own drawing on GTK: pixbufs for bitmaps, cairo and Pango for painting.
#include <gtk/gtk.h>

#include "linux/gtk_backend.h"
#include "platform/embedded_resources.h"
#include "text/convert.h"

namespace freshen {
namespace {

// A drawing context over cairo, with the dialog's font and its bold variant for text.
class CairoDC : public CDC {
 public:
  // The context and both fonts are borrowed: nothing here releases them, so they must outlive this
  // object. OnChildDraw keeps it on the stack for a single draw.
  CairoDC(cairo_t* cr, const PangoFontDescription* font, const PangoFontDescription* boldFont)
      : mCr(cr), mFont(font), mBoldFont(boldFont) {}

  void FillSolidRect(const CRect& rect, Colour colour) override {
    SetColour(colour);
    cairo_rectangle(mCr, rect.left, rect.top, rect.Width(), rect.Height());
    cairo_fill(mCr);
  }

  void DrawBitmap(const Bitmap& bitmap, int x, int y) override {
    // Only a PixbufBitmap has a pixbuf to paint from; a bitmap of another class draws nothing.
    const auto* picture = dynamic_cast<const PixbufBitmap*>(&bitmap);
    if (!picture) return;
    // The picture becomes the context's source, which is lasting state, so save and restore
    // confine it to this call.
    cairo_save(mCr);
    gdk_cairo_set_source_pixbuf(mCr, picture->Pixbuf(), x, y);
    cairo_rectangle(mCr, x, y, picture->Width(), picture->Height());
    cairo_fill(mCr);
    cairo_restore(mCr);
  }

  void PaintText(int x, int y, std::u16string_view text, Colour colour, bool bold) override {
    PangoLayout* layout = pango_cairo_create_layout(mCr);
    pango_layout_set_font_description(layout, bold ? mBoldFont : mFont);
    const std::string utf8 = ToUtf8(text);
    // The length -1 makes Pango read up to the terminating null, which c_str() supplies.
    pango_layout_set_text(layout, utf8.c_str(), -1);
    cairo_save(mCr);
    SetColour(colour);
    // Pango draws the layout with its top left corner at cairo's current point.
    cairo_move_to(mCr, x, y);
    pango_cairo_show_layout(mCr, layout);
    cairo_restore(mCr);
    g_object_unref(layout);
  }

 private:
  void SetColour(Colour colour) {
    // Cairo takes channels from 0 to 1: 255 becomes 1.0 and 160 about 0.627.
    cairo_set_source_rgb(mCr, colour.red / 255.0, colour.green / 255.0, colour.blue / 255.0);
  }

  cairo_t* mCr;
  const PangoFontDescription* mFont;
  const PangoFontDescription* mBoldFont;
};

// A picture from its file's bytes; `type` names the one format accepted, null accepts any.
std::shared_ptr<const Bitmap> PictureOfBytes(const guchar* bytes, gsize size, const char* type) {
  if (size == 0) return nullptr;
  GdkPixbufLoader* loader = type ? gdk_pixbuf_loader_new_with_type(type, nullptr) : gdk_pixbuf_loader_new();
  if (!loader) return nullptr;
  const bool loaded = gdk_pixbuf_loader_write(loader, bytes, size, nullptr) != FALSE;
  // The loader is closed even after a failed write, because GdkPixbuf wants that before the last
  // reference goes. Closing also reports data that ended too early, so both results must be good.
  const bool closed = gdk_pixbuf_loader_close(loader, nullptr) != FALSE;
  GdkPixbuf* pixbuf = loaded && closed ? gdk_pixbuf_loader_get_pixbuf(loader) : nullptr;
  std::shared_ptr<const Bitmap> picture;
  // The loader owns the pixbuf it returns. The extra reference keeps the pixbuf alive once the
  // loader is released below.
  if (pixbuf) picture = std::make_shared<PixbufBitmap>(GDK_PIXBUF(g_object_ref(pixbuf)));
  g_object_unref(loader);
  return picture;
}

}  // namespace

void GtkBackend::CreateChildWindow(int control) {
  if (!mClient) return;
  GtkWidget* area = gtk_drawing_area_new();
  {
    std::lock_guard lock(mLock);
    if (!mWindows.count(control)) {  // destroyed meanwhile
      // A new widget has only a floating reference. Sinking it makes it an ordinary one, so that
      // the unref frees the widget.
      g_object_ref_sink(area);
      g_object_unref(area);
      return;
    }
    mWidgets[control] = {area, nullptr};
  }
  // The lock is released by now; connecting, placing and showing the area run without it.
  g_signal_connect(area, "draw", G_CALLBACK(&GtkBackend::OnChildDraw), this);
  // Put last, so it is drawn above the other controls.
  gtk_layout_put(GTK_LAYOUT(mClient), area, 0, 0);
  ApplyRect(control);
  ApplyVisible(control);
}

void GtkBackend::ChildDestroyed(int control) {
  GtkWidget* widget = nullptr;
  {
    std::lock_guard lock(mLock);
    // The entry leaves the map under the lock, so a second call for the same control finds nothing
    // and cannot destroy the widget twice.
    const auto it = mWidgets.find(control);
    if (it == mWidgets.end()) return;
    widget = it->second.widget;
    mWidgets.erase(it);
  }
  // The lambda holds the pointer by value, since the map entry is already gone when it runs.
  if (widget) OnUi([widget] { gtk_widget_destroy(widget); });
}

gboolean GtkBackend::OnChildDraw(GtkWidget* widget, cairo_t* cr, gpointer self) {
  auto* backend = static_cast<GtkBackend*>(self);
  // Painting works on a copy of the window's state. Without a state or a painter, FALSE lets GTK
  // go on with its other handlers; TRUE ends the handling.
  const std::optional<WindowState> c = backend->Copy(backend->ControlOfWidget(widget));
  if (!c || !c->painter) return FALSE;
  CairoDC dc(cr, backend->mFont, backend->mBoldFont);
  c->painter->OnPaint(
      dc, {0, 0, gtk_widget_get_allocated_width(widget), gtk_widget_get_allocated_height(widget)});
  return TRUE;
}

std::shared_ptr<const Bitmap> GtkBackend::LoadBitmapResource(int resource) {
  const std::span<const std::uint8_t> bytes = EmbeddedResource(resource);
  // The null type lets the loader recognise the format from the bytes; an empty resource gives
  // null.
  return PictureOfBytes(bytes.data(), bytes.size(), nullptr);
}

// Only bitmap files are banners: a file in any other format gives no picture.
std::shared_ptr<const Bitmap> GtkBackend::LoadBitmapFile(std::u16string_view path) {
  gchar* bytes = nullptr;
  gsize size = 0;
  if (!g_file_get_contents(ToUtf8(path).c_str(), &bytes, &size, nullptr)) return nullptr;
  std::shared_ptr<const Bitmap> picture = PictureOfBytes(reinterpret_cast<const guchar*>(bytes), size, "bmp");
  // GLib allocated the bytes, so g_free releases them; decoding has finished by now.
  g_free(bytes);
  return picture;
}

// The etched line's colours on the desktop's light theme.
Colour GtkBackend::GetSysColour(SysColour which) const {
  switch (which) {
    case SysColour::ButtonShadow:
      return Rgb(160, 160, 160);
    case SysColour::ButtonHighlight:
      return Rgb(255, 255, 255);
    // ButtonFace leaves the switch for the last return, which also answers a value that matches no
    // case.
    case SysColour::ButtonFace:
      break;
  }
  return Rgb(246, 245, 244);
}

}  // namespace freshen
