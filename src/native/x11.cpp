/*
 * Embeds a child window in a host's X11 window over a private xcb connection, uploads frames to it
 * and decodes what the server sends back. Create connects, then createChild adopts the parent's
 * visual and depth and maps the window. present converts an image into `frame` and sendRows
 * uploads it; decode sends the same buffer again on Expose while `frameOK` holds. pump takes
 * queued events and hands them to decode, which reaches the owner's handler through deliver.
 * `dead` marks a window that is gone, while a null `conn` marks a closed connection, and the
 * methods test these before talking to the server.
 */
#include "native/x11.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>

namespace norvel::native {

namespace {

// BUTTON_MOTION rather than POINTER_MOTION: the server reports movement only while a button is
// held, so plain hovering produces no events. STRUCTURE_NOTIFY brings the UnmapNotify and
// DestroyNotify that decode relies on.
constexpr std::uint32_t kEventMask = XCB_EVENT_MASK_BUTTON_PRESS | XCB_EVENT_MASK_BUTTON_RELEASE |
                                     XCB_EVENT_MASK_BUTTON_MOTION | XCB_EVENT_MASK_EXPOSURE |
                                     XCB_EVENT_MASK_STRUCTURE_NOTIFY | XCB_EVENT_MASK_FOCUS_CHANGE;
static_assert(kEventMask == 0x22A00C);
constexpr std::uint16_t kGrabMask = XCB_EVENT_MASK_BUTTON_RELEASE | XCB_EVENT_MASK_BUTTON_MOTION;
static_assert(kGrabMask == 0x2008);

// STRING and WM_NAME are predefined atoms with fixed numbers in the X protocol, so they need no
// intern request.
constexpr xcb_atom_t kAtomString = 31;
constexpr xcb_atom_t kAtomWmName = 39;

// Keysyms that decide what the modifier bits mean.
constexpr std::uint32_t kCapsLock = 0xFFE5;
constexpr std::uint32_t kShiftLock = 0xFFE6;
constexpr std::uint32_t kNumLock = 0xFF7F;
constexpr std::uint32_t kModeSwitch = 0xFF7E;

// XEMBED messages and flags.
constexpr std::uint32_t kXembedEmbeddedNotify = 0;
constexpr std::uint32_t kXembedWindowDeactivate = 2;
constexpr std::uint32_t kXembedFocusIn = 4;
constexpr std::uint32_t kXembedFocusOut = 5;
constexpr std::uint32_t kXembedVersion = 0;
constexpr std::uint32_t kXembedMapped = 1;

// Expects a nonzero code from xcb_connection_has_error; codes without an error value of their own,
// such as a plain socket failure, become ErrConnectFailed.
Error connectError(int code) {
  switch (code) {
    case XCB_CONN_CLOSED_PARSE_ERR:
      return ErrConnectBadDisplay;
    case XCB_CONN_CLOSED_INVALID_SCREEN:
      return ErrConnectBadScreen;
    case XCB_CONN_CLOSED_MEM_INSUFFICIENT:
      return ErrConnectNoMemory;
    default:
      return ErrConnectFailed;
  }
}

// `e` may be null: xcb returns neither reply nor error when the connection itself broke, and the
// text then simply lacks the error number.
Error requestError(const char* request, const xcb_generic_error_t* e) {
  std::string text = std::string("x11: ") + request + ": " + ErrRequestFailed.message;
  if (e != nullptr) text += " (error " + std::to_string(e->error_code) + ")";
  return Error::Wrap(std::move(text), ErrRequestFailed);
}

// Mod1 is taken as Alt and Mod4 as Super by convention; the loaded keymap is not consulted.
std::uint8_t mods(std::uint16_t state) {
  std::uint8_t m = 0;
  if (state & XCB_MOD_MASK_SHIFT) m |= kModShift;
  if (state & XCB_MOD_MASK_CONTROL) m |= kModControl;
  if (state & XCB_MOD_MASK_1) m |= kModAlt;
  if (state & XCB_MOD_MASK_4) m |= kModSuper;
  if (state & XCB_MOD_MASK_LOCK) m |= kModCapsLock;
  return m;
}

// X puts the state from just before the event here: pressing button 1 with nothing held gives 0,
// and releasing it gives 2 (bit 1). The core state has no bits for buttons 8 and 9, so logical
// buttons 4 and 5 do not show up as held.
std::uint8_t buttons(std::uint16_t state) {
  std::uint8_t b = 0;
  if (state & XCB_BUTTON_MASK_1) b |= 1 << 1;
  if (state & XCB_BUTTON_MASK_2) b |= 1 << 2;
  if (state & XCB_BUTTON_MASK_3) b |= 1 << 3;
  return b;
}

// Buttons 4 to 7 do not get here, because decode turns them into wheel events first. Any other
// unknown button yields 0, with its number still in RawButton.
std::uint8_t logicalButton(std::uint8_t x) {
  switch (x) {
    case 1:
    case 2:
    case 3:
      return x;
    case 8:
      return 4;
    case 9:
      return 5;
    default:
      return 0;
  }
}

// A reply or error that xcb allocated, freed on every path.
template <class T>
struct freed {
  // Call sites pass `&err.p` for xcb to fill in. An instance must not be copied, since both copies
  // would free the same pointer.
  T* p = nullptr;
  ~freed() { std::free(p); }
  T* operator->() const { return p; }
  explicit operator bool() const { return p != nullptr; }
};

}  // namespace

// A zero stride, from a zero-width row, would otherwise divide by zero. With a budget of 262116
// bytes and a stride of 3200 the result is 81 rows.
std::size_t RowsPerRequest(std::size_t budget, std::size_t stride) {
  if (stride == 0) return 1;
  return std::max<std::size_t>(1, budget / stride);
}

// Fills a local map and moves it into `out` only after both replies have arrived, so a failure
// leaves the caller's map as it was. decode depends on this when it reloads the map.
Error LoadKeymap(xcb_connection_t* conn, x11Keymap& out) {
  const xcb_setup_t* setup = xcb_get_setup(conn);
  const std::uint8_t minCode = setup->min_keycode;
  const std::uint8_t maxCode = setup->max_keycode;
  // The count fits the 8-bit field because X keycodes start at 8 or above: 8 to 255 gives 248.
  auto kbCookie = xcb_get_keyboard_mapping(conn, minCode, static_cast<std::uint8_t>(maxCode - minCode + 1));
  freed<xcb_generic_error_t> err;
  freed<xcb_get_keyboard_mapping_reply_t> kb{xcb_get_keyboard_mapping_reply(conn, kbCookie, &err.p)};
  if (!kb) return requestError("GetKeyboardMapping", err.p);
  auto modCookie = xcb_get_modifier_mapping(conn);
  freed<xcb_generic_error_t> err2;
  freed<xcb_get_modifier_mapping_reply_t> mod{xcb_get_modifier_mapping_reply(conn, modCookie, &err2.p)};
  if (!mod) return requestError("GetModifierMapping", err2.p);

  x11Keymap km;
  km.minKeycode = minCode;
  km.perCode = kb->keysyms_per_keycode;
  const xcb_keysym_t* syms = xcb_get_keyboard_mapping_keysyms(kb.p);
  const int nsyms = xcb_get_keyboard_mapping_keysyms_length(kb.p);
  km.syms.assign(syms, syms + nsyms);

  const int per = mod->keycodes_per_modifier;
  const xcb_keycode_t* codes = xcb_get_modifier_mapping_keycodes(mod.p);
  const int ncodes = xcb_get_modifier_mapping_keycodes_length(mod.p);
  // Tells whether any keysym of `code` is `sym`. The table is flat: with minKeycode 8 and 7
  // keysyms per code, code 77 starts at index (77 - 8) * 7 = 483. The bound on syms.size() guards
  // against a table shorter than expected.
  auto has = [&](xcb_keycode_t code, std::uint32_t sym) {
    if (code < km.minKeycode || km.perCode == 0) return false;
    const std::size_t base = static_cast<std::size_t>(code - km.minKeycode) * km.perCode;
    for (std::size_t i = 0; i < km.perCode && base + i < km.syms.size(); i++) {
      if (km.syms[base + i] == sym) return true;
    }
    return false;
  };
  // The rows are Shift, Lock, Control and Mod1 to Mod5, in the order of the modifier bits, so the
  // row number is also the bit number: Num_Lock found in row 4 (Mod2) gives numLock = 1 << 4 = 16.
  // If a keysym sits in several rows, the last one wins.
  for (int row = 0; row < 8; row++) {
    for (int k = 0; k < per && row * per + k < ncodes; k++) {
      const xcb_keycode_t code = codes[row * per + k];
      // Modifiers with fewer keys than the row has slots are padded with keycode 0.
      if (code == 0) continue;
      if (row == 1) {  // Lock
        if (has(code, kCapsLock)) km.lockIsCaps = true;
        if (has(code, kShiftLock)) km.lockIsShift = true;
      } else if (row >= 3) {  // Mod1..Mod5
        if (has(code, kNumLock)) km.numLock = static_cast<std::uint8_t>(1u << row);
        if (has(code, kModeSwitch)) km.modeSwitch = static_cast<std::uint8_t>(1u << row);
      }
    }
  }
  out = std::move(km);
  return {};
}

// Covers a Create that failed halfway as well as an owner that never called close. Disconnecting
// makes the server drop the window and graphics context of this connection; after close the
// pointer is null and nothing happens.
x11Window::~x11Window() {
  if (d && d->conn != nullptr) {
    xcb_disconnect(d->conn);
    d->conn = nullptr;
  }
}

Result<std::unique_ptr<x11Window>> x11Window::Create(Window* owner, std::uint32_t parent, int width, int height,
                                                     std::string_view title) {
  const char* display = std::getenv("DISPLAY");
  // Checked before connecting so that a missing DISPLAY gets its own error instead of a general
  // connection failure.
  if (display == nullptr || display[0] == '\0') return Error(ErrNoDisplay);
  auto x = std::make_unique<x11Window>();
  x->w = owner;
  x->d = std::make_unique<x11Display>();
  // xcb_connect does not return null on failure; it returns a connection in an error state that
  // still has to be disconnected.
  x->d->conn = xcb_connect(nullptr, nullptr);
  if (const int code = xcb_connection_has_error(x->d->conn); code != 0) {
    return connectError(code);  // the destructor disconnects
  }
  if (Error e = x->createChild(parent, width, height, title)) return e;
  return x;
}

Error x11Window::createChild(std::uint32_t parent, int w_, int h_, std::string_view title) {
  xcb_connection_t* c = d->conn;
  const xcb_setup_t* setup = xcb_get_setup(c);

  // Both requests are sent before either reply is read, which costs one round trip instead of two.
  auto attrCookie = xcb_get_window_attributes(c, parent);
  auto geomCookie = xcb_get_geometry(c, parent);
  freed<xcb_generic_error_t> e1, e2;
  freed<xcb_get_window_attributes_reply_t> attr{xcb_get_window_attributes_reply(c, attrCookie, &e1.p)};
  freed<xcb_get_geometry_reply_t> geom{xcb_get_geometry_reply(c, geomCookie, &e2.p)};
  if (!attr || !geom) return ErrParentGone;
  if (attr->_class != XCB_WINDOW_CLASS_INPUT_OUTPUT) return ErrParentNotInputOutput;

  const xcb_screen_t* screen = nullptr;
  // The parent may live on any screen of the server; its root window tells which one.
  for (auto it = xcb_setup_roots_iterator(setup); it.rem; xcb_screen_next(&it)) {
    if (it.data->root == geom->root) {
      screen = it.data;
      break;
    }
  }
  if (screen == nullptr) return ErrScreenNotFound;

  // The child uses the parent's own visual at the parent's depth, so the search covers only that
  // depth. The masks read from it drive the pixel conversion.
  const xcb_visualtype_t* visual = nullptr;
  for (auto di = xcb_screen_allowed_depths_iterator(screen); di.rem && visual == nullptr; xcb_depth_next(&di)) {
    if (di.data->depth != geom->depth) continue;
    for (auto vi = xcb_depth_visuals_iterator(di.data); vi.rem; xcb_visualtype_next(&vi)) {
      if (vi.data->visual_id == attr->visual) {
        visual = vi.data;
        break;
      }
    }
  }
  if (visual == nullptr) return ErrVisualNotFound;
  if (visual->_class != XCB_VISUAL_CLASS_TRUE_COLOR) return ErrVisualNotTrueColor;

  const xcb_format_t* format = nullptr;
  for (auto fi = xcb_setup_pixmap_formats_iterator(setup); fi.rem; xcb_format_next(&fi)) {
    if (fi.data->depth == geom->depth) format = fi.data;  // the last one listed wins
  }
  if (format == nullptr) return ErrNoPixmapFormat;

  d->screen = screen;
  d->visualID = visual->visual_id;
  d->depth = geom->depth;
  d->visual.Depth = geom->depth;
  d->visual.BitsPerPixel = format->bits_per_pixel;
  d->visual.ScanlinePad = format->scanline_pad;
  d->visual.MSBFirst = setup->image_byte_order == XCB_IMAGE_ORDER_MSB_FIRST;
  d->visual.Red = visual->red_mask;
  d->visual.Green = visual->green_mask;
  d->visual.Bl = visual->blue_mask;
  d->colormap = attr->colormap;
  // maximum_request_length counts 4-byte units, and 24 bytes go to the PutImage header: 65535
  // units leave 262116 bytes for pixels. Despite its name the field holds bytes, which
  // RowsPerRequest turns into rows.
  d->maxRows = static_cast<std::size_t>(setup->maximum_request_length) * 4 - 24;

  if (Error e = LoadKeymap(c, d->keymap)) return e;

  // All six requests go out before the first reply is read: one round trip.
  static constexpr const char* kNames[6] = {"_XEMBED",     "_XEMBED_INFO", "CLIPBOARD",
                                            "UTF8_STRING", "TARGETS",      "NORVEL_NATIVE_PASTE"};
  xcb_intern_atom_cookie_t cookies[6];
  for (int i = 0; i < 6; i++) {
    cookies[i] = xcb_intern_atom(c, 0, static_cast<std::uint16_t>(std::strlen(kNames[i])), kNames[i]);
  }
  // An atom that could not be interned stays 0; decode checks `embed` and `clipboard` for 0 before
  // comparing, so it cannot match them by accident.
  xcb_atom_t atoms[6] = {};
  for (int i = 0; i < 6; i++) {
    freed<xcb_generic_error_t> e;
    freed<xcb_intern_atom_reply_t> r{xcb_intern_atom_reply(c, cookies[i], &e.p)};
    if (r) atoms[i] = r->atom;
  }
  d->atoms = {atoms[0], atoms[1], atoms[2], atoms[3], atoms[4], atoms[5], kAtomWmName};

  id = xcb_generate_id(c);
  // The values must follow the ascending order of the mask bits: background pixel, border pixel,
  // event mask.
  const std::uint32_t values[] = {0, 0, kEventMask};
  auto cw = xcb_create_window_checked(c, d->depth, id, parent, 0, 0, static_cast<std::uint16_t>(w_),
                                      static_cast<std::uint16_t>(h_), 0, XCB_WINDOW_CLASS_INPUT_OUTPUT, d->visualID,
                                      XCB_CW_BACK_PIXEL | XCB_CW_BORDER_PIXEL | XCB_CW_EVENT_MASK, values);
  // xcb_request_check waits for the server's verdict, so a parent destroyed after the attribute
  // query above is caught here.
  if (freed<xcb_generic_error_t> e{xcb_request_check(c, cw)}) {
    id = 0;
    return ErrParentGone;
  }
  // decode ignores events for windows that are not in this map.
  d->windows[id] = this;

  if (!title.empty()) {
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, id, d->atoms.wmName, kAtomString, 8,
                        static_cast<std::uint32_t>(title.size()), title.data());
  }
  // _XEMBED_INFO is a pair of 32-bit values, protocol version and flags. It is set before the
  // window is mapped, so an embedder that reads it then finds it complete.
  const std::uint32_t info[2] = {kXembedVersion, kXembedMapped};
  xcb_change_property(c, XCB_PROP_MODE_REPLACE, id, d->atoms.embedInfo, d->atoms.embedInfo, 32, 2, info);

  gc = xcb_generate_id(c);
  // Turns off GraphicsExpose and NoExpose events, which decode has no use for.
  const std::uint32_t gcValues[] = {0};
  auto cg = xcb_create_gc_checked(c, gc, id, XCB_GC_GRAPHICS_EXPOSURES, gcValues);
  if (freed<xcb_generic_error_t> e{xcb_request_check(c, cg)}) {
    Error err = requestError("CreateGC", e.p);
    xcb_destroy_window(c, id);
    d->windows.erase(id);
    id = 0;
    gc = 0;
    return err;
  }

  width = w_;
  height = h_;
  xcb_map_window(c, id);
  // xcb only buffers requests; without the flush the map request could stay unsent until some
  // later call.
  xcb_flush(c);
  return {};
}

// Asks the server in a round trip, so it notices a destroyed window even before pump has decoded
// the DestroyNotify.
bool x11Window::alive() {
  if (dead || !d || d->conn == nullptr) return false;
  auto cookie = xcb_get_window_attributes(d->conn, id);
  freed<xcb_generic_error_t> e;
  freed<xcb_get_window_attributes_reply_t> r{xcb_get_window_attributes_reply(d->conn, cookie, &e.p)};
  return static_cast<bool>(r);
}

std::uintptr_t x11Window::handle() const { return dead || !d || d->conn == nullptr ? 0 : id; }

// The descriptor belongs to the xcb connection: callers may poll it but must not close it, and
// must stop using it once close has run.
int x11Window::eventDescriptor() const {
  return dead || !d || d->conn == nullptr ? -1 : xcb_get_file_descriptor(d->conn);
}

// Owner-events is 0, so during the grab button releases and drags are reported relative to this
// window even when the pointer is outside it. Returns false when the grab is refused, for instance
// because another client holds one.
bool x11Window::capture() {
  if (dead || !d || d->conn == nullptr) return false;
  auto cookie = xcb_grab_pointer(d->conn, 0, id, kGrabMask, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC, XCB_NONE,
                                 XCB_NONE, XCB_CURRENT_TIME);
  freed<xcb_generic_error_t> e;
  freed<xcb_grab_pointer_reply_t> r{xcb_grab_pointer_reply(d->conn, cookie, &e.p)};
  return r && r->status == XCB_GRAB_STATUS_SUCCESS;
}

// Does not test `dead`: the grab belongs to the connection, and ungrabbing is harmless if none is
// active.
void x11Window::releaseCapture() {
  if (!d || d->conn == nullptr) return;
  xcb_ungrab_pointer(d->conn, XCB_CURRENT_TIME);
  xcb_flush(d->conn);
}

// Converts the needed rows into `frame` and uploads them. The image is scaled if its size differs
// from the window's. `rect` limits the work by rows only; its columns matter just for deciding
// whether it covers the whole image.
Error x11Window::present(const Image& image, Rect rect) {
  if (dead || !d || d->conn == nullptr) return ErrParentGone;
  const std::size_t stride = pixfmt::RowStride(d->visual, width);
  const std::size_t size = stride * static_cast<std::size_t>(height);
  // Compares byte counts, not dimensions: at 32 bits per pixel 100x200 and 200x100 both need 80000
  // bytes. The buffer is then kept, and it is the frameOK reset in resize that forces a full
  // conversion.
  if (frame.size() != size) {
    // Sized once per window size; frames of the same size reuse it.
    frame.assign(size, 0);
    frameOK = false;
  }
  int y0 = 0, y1 = height;
  const bool whole = rect.X0 == 0 && rect.Y0 == 0 && rect.X1 == image.Width && rect.Y1 == image.Height;
  // A partial update needs an unscaled image, so that image rows are window rows, and a valid
  // earlier frame to supply the rows left out. A rect of rows 10 to 30 then converts and sends
  // just those 20 rows at full width.
  if (image.Width == width && image.Height == height && !whole && frameOK) {
    y0 = std::clamp(rect.Y0, 0, height);
    // Using y0 as the lower bound turns an inverted rect into an empty range: rows 50 to 20 become
    // 50 to 50, and nothing is converted or sent.
    y1 = std::clamp(rect.Y1, y0, height);
  }
  if (Error e = pixfmt::Convert(d->visual, image, frame.data(), frame.size(), width, height, stride, y0, y1)) {
    return e;
  }
  // Set only after a successful conversion, because Expose handling resends the buffer on the
  // strength of this flag.
  frameOK = true;
  sendRows(y0, y1);
  return {};
}

void x11Window::sendRows(int y0, int y1) {
  if (y0 >= y1 || frame.empty()) return;
  const std::size_t stride = pixfmt::RowStride(d->visual, width);
  const int per = static_cast<int>(std::min<std::size_t>(RowsPerRequest(d->maxRows, stride), 0x7FFF));
  // Splits the range into bands that fit one request each: 600 rows at 81 per request go out as
  // seven bands of 81 and a last one of 33. The requests are unchecked, so a failure comes back as
  // an error that pump drops.
  for (int y = y0; y < y1; y += per) {
    const int band = std::min(per, y1 - y);
    xcb_put_image(d->conn, XCB_IMAGE_FORMAT_Z_PIXMAP, id, gc, static_cast<std::uint16_t>(width),
                  static_cast<std::uint16_t>(band), 0, static_cast<std::int16_t>(y), 0, d->depth,
                  static_cast<std::uint32_t>(stride * static_cast<std::size_t>(band)),
                  frame.data() + stride * static_cast<std::size_t>(y));
  }
  xcb_flush(d->conn);
}

int x11Window::pump(int limit) {
  if (!d || d->conn == nullptr) return 0;
  xcb_connection_t* c = d->conn;
  // One round trip: once its reply is here, every event the server produced
  // before it is in the queue, and taking them needs no further wait.
  freed<xcb_get_input_focus_reply_t> focus{xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr)};
  int n = 0;
  // Takes only what xcb has already read, so the loop cannot wait or be kept busy by newly
  // arriving events. Anything beyond `limit` stays queued for the next call.
  while (n < limit) {
    freed<xcb_generic_event_t> ev{xcb_poll_for_queued_event(c)};
    if (!ev) break;
    n++;
    if (ev->response_type != 0) decode(ev.p);  // errors of unchecked requests are dropped
    // The handler may close the window from inside decode, which disconnects and leaves `c`
    // dangling, so this test must come before the next poll. The handler must not delete the
    // Window, since `w` is read here after it returns.
    if (w->closed || d->conn == nullptr) break;
  }
  return n;
}

// Expects a size already checked by Window::Resize to fit 16 bits. The frame buffer is left for
// the next present to adjust, and until then an Expose is not repaired, because the old pixels
// have the wrong layout.
Error x11Window::resize(Size size) {
  if (dead || !d || d->conn == nullptr) return ErrParentGone;
  if (size.Width != width || size.Height != height) {
    width = size.Width;
    height = size.Height;
    frameOK = false;
    const std::uint32_t values[] = {static_cast<std::uint32_t>(width), static_cast<std::uint32_t>(height)};
    xcb_configure_window(d->conn, id, XCB_CONFIG_WINDOW_WIDTH | XCB_CONFIG_WINDOW_HEIGHT, values);
    xcb_flush(d->conn);
  }
  return {};
}

void x11Window::close() {
  if (!d || d->conn == nullptr) return;
  // A window the server has already destroyed must not be destroyed again; only the connection is
  // left to clean up.
  if (!dead) {
    xcb_destroy_window(d->conn, id);
    // The reply proves that the server has processed the destroy request before the connection
    // goes away.
    freed<xcb_get_input_focus_reply_t> r{xcb_get_input_focus_reply(d->conn, xcb_get_input_focus(d->conn), nullptr)};
  }
  dead = true;
  d->windows.clear();
  xcb_disconnect(d->conn);
  // Makes a second close, the destructor and the other methods see that the connection is gone.
  d->conn = nullptr;
}

// Once the owner has set `closed`, the handler hears nothing more, not even about events still in
// progress. Its return value is not used.
void x11Window::deliver(const Event& e) {
  if (w != nullptr && !w->closed && w->handler) w->handler(*w, e);
}

void x11Window::decode(const xcb_generic_event_t* ev) {
  auto mine = [&](xcb_window_t win) { return d->windows.count(win) != 0; };
  // The top bit marks events sent by another client through SendEvent. Masking it lets them take
  // the same path, which embedders' _XEMBED messages need.
  switch (ev->response_type & 0x7F) {
    case XCB_EXPOSE: {
      auto* x = reinterpret_cast<const xcb_expose_event_t*>(ev);
      // One exposure can arrive as several rectangles whose count runs down, such as 2, 1, 0.
      // Acting on the last one alone repaints once, since the whole frame is sent anyway.
      if (!mine(x->window) || x->count != 0) return;
      // Repair from our own copy; the editor only hears that it happened.
      if (frameOK) sendRows(0, height);
      Event e;
      e.Kind = kRepaint;
      deliver(e);
      return;
    }
    case XCB_BUTTON_PRESS:
    case XCB_BUTTON_RELEASE: {
      auto* x = reinterpret_cast<const xcb_button_press_event_t*>(ev);
      if (!mine(x->event)) return;
      const bool press = (ev->response_type & 0x7F) == XCB_BUTTON_PRESS;
      Event e;
      e.X = x->event_x;
      e.Y = x->event_y;
      e.Buttons = buttons(x->state);
      e.Mods = mods(x->state);
      e.RawButton = x->detail;
      e.RawState = x->state;
      // X has no wheel event: buttons 4 to 7 stand for one step up, down, left and right. Up and
      // right count as +1, down and left as -1.
      if (x->detail >= 4 && x->detail <= 7) {
        if (!press) return;  // a wheel step is one event, on press
        e.Kind = kWheel;
        switch (x->detail) {
          case 4:
            e.WheelY = 1;
            break;
          case 5:
            e.WheelY = -1;
            break;
          case 6:
            e.WheelX = -1;
            break;
          default:
            e.WheelX = 1;
            break;
        }
      } else {
        e.Kind = press ? kButtonPress : kButtonRelease;
        e.Button = logicalButton(x->detail);
        // Fixed at 1 for press and release alike; double clicks are not counted here.
        e.Clicks = 1;
      }
      deliver(e);
      return;
    }
    case XCB_MOTION_NOTIFY: {
      auto* x = reinterpret_cast<const xcb_motion_notify_event_t*>(ev);
      if (!mine(x->event)) return;
      Event e;
      e.Kind = kPointerMotion;
      e.X = x->event_x;
      e.Y = x->event_y;
      e.Buttons = buttons(x->state);
      e.Mods = mods(x->state);
      e.RawState = x->state;
      deliver(e);
      return;
    }
    case XCB_FOCUS_OUT: {
      auto* x = reinterpret_cast<const xcb_focus_out_event_t*>(ev);
      if (!mine(x->event)) return;
      // Grabs also produce FocusOut events, with a mode other than Normal, and Inferior means the
      // focus moved to a child of this window. Neither is a real loss.
      if (x->mode == XCB_NOTIFY_MODE_NORMAL && x->detail != XCB_NOTIFY_DETAIL_INFERIOR) {
        Event e;
        e.Kind = kFocusLost;
        deliver(e);
      }
      return;
    }
    case XCB_UNMAP_NOTIFY: {
      // Hiding the window is reported as a focus loss, so the handler can end an interaction the
      // same way in both cases.
      auto* x = reinterpret_cast<const xcb_unmap_notify_event_t*>(ev);
      if (!mine(x->window) || x->window != id) return;
      Event e;
      e.Kind = kFocusLost;
      deliver(e);
      return;
    }
    case XCB_CLIENT_MESSAGE: {
      auto* x = reinterpret_cast<const xcb_client_message_event_t*>(ev);
      if (!mine(x->window) || d->atoms.embed == 0 || x->type != d->atoms.embed || x->format != 32) {
        return;
      }
      // An _XEMBED message carries time, opcode, detail and two data words, so index 1 is the
      // opcode and index 3 holds the embedder's window id in an embedded-notify.
      switch (x->data.data32[1]) {
        case kXembedEmbeddedNotify:
          embedder = x->data.data32[3];
          return;
        case kXembedWindowDeactivate:
        case kXembedFocusOut: {
          Event e;
          e.Kind = kFocusLost;
          deliver(e);
          return;
        }
        case kXembedFocusIn:  // only means something to a window that takes keys
        default:
          return;
      }
    }
    case XCB_DESTROY_NOTIFY: {
      auto* x = reinterpret_cast<const xcb_destroy_notify_event_t*>(ev);
      if (!mine(x->window) || x->window != id) return;
      // Set before the handler runs, so calls it makes back into this object already see the
      // window as gone and close skips the destroy request.
      dead = true;
      d->windows.erase(x->window);
      Event e;
      e.Kind = kDestroyed;
      deliver(e);
      return;
    }
    case XCB_MAPPING_NOTIFY: {
      auto* x = reinterpret_cast<const xcb_mapping_notify_event_t*>(ev);
      // The server sends this to every client and it names no window, hence no ownership test.
      // Changes to the pointer button mapping do not affect the keymap.
      if (x->request == XCB_MAPPING_MODIFIER || x->request == XCB_MAPPING_KEYBOARD) {
        LoadKeymap(d->conn, d->keymap);  // a failed reload keeps the old map
      }
      return;
    }
    case XCB_SELECTION_REQUEST: {
      auto* x = reinterpret_cast<const xcb_selection_request_event_t*>(ev);
      if (!mine(x->owner)) return;
      // Nothing is ever offered, so every request is refused (property None);
      // answering at all keeps the requestor from waiting for a time-out.
      xcb_selection_notify_event_t n{};
      // The reply repeats the request's time, selection and target so that the requestor can match
      // it.
      n.response_type = XCB_SELECTION_NOTIFY;
      n.time = x->time;
      n.requestor = x->requestor;
      n.selection = x->selection;
      n.target = x->target;
      n.property = XCB_NONE;
      char buf[32] = {};  // SendEvent always carries 32 bytes
      static_assert(sizeof(n) <= sizeof(buf));
      std::memcpy(buf, &n, sizeof(n));
      // With an empty event mask the server delivers the event to the client that created the
      // requestor window.
      xcb_send_event(d->conn, 0, x->requestor, XCB_EVENT_MASK_NO_EVENT, buf);
      xcb_flush(d->conn);
      return;
    }
    case XCB_SELECTION_CLEAR: {
      auto* x = reinterpret_cast<const xcb_selection_clear_event_t*>(ev);
      if (mine(x->owner) && d->atoms.clipboard != 0 && x->selection == d->atoms.clipboard) {
        copied.clear();
      }
      return;
    }
    default:
      return;
  }
}

}  // namespace norvel::native
