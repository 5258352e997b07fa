#include "framework/gtk/page_files.h"

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <algorithm>
#include <deque>
#include <initializer_list>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "framework/gtk/dropped_files.h"
#include "framework/gtk/gobject_ptr.h"
#include "framework/gtk/gtk_app.h"
#include "framework/gtk/key_layouts.h"
#include "framework/small_file.h"
#include "framework/trace.h"

namespace kelvaro::framework::gtk {

namespace {

constexpr const char* kFilesWorld = "kelvaro-framework-files";
constexpr const char* kStateKey = "kelvaro-page-files";
constexpr const char* kPictureName = "image.png";
constexpr const char* kPictureType = "image/png";

// Runs in the top-level document, in the framework's own world, before the page's scripts. The
// engine's own drag and paste events reach it first; when the user has given the page files, the
// page gets a copy of the event that carries them, and what the page does with the copy (taking
// the drop, keeping the paste from its default) is done with the engine's event. The listed
// files of a drag carry their names and types only; their contents come with the drop. Untrusted
// events (a page's own) are never touched, and nothing here answers the page.
constexpr const char* kWorldScript = R"JS((() => {
  'use strict';
  let drag = null;
  let picture;
  const bytes = (text) => {
    const raw = atob(text);
    const out = new Uint8Array(raw.length);
    for (let i = 0; i < raw.length; ++i) out[i] = raw.charCodeAt(i);
    return out;
  };
  globalThis.files = Object.freeze({
    list(listing) {
      const listed = JSON.parse(listing).map((file) => new File([], file.name, {type: file.type}));
      drag = {listed, dropped: []};
    },
    add(name, type, data) { if (drag) drag.dropped.push(new File([bytes(data)], name, {type})); },
    forget() { drag = null; },
    paste(name, type, data) { picture = data ? new File([bytes(data)], name, {type}) : null; },
  });
  const pointer = (event) => ({
    bubbles: event.bubbles, cancelable: event.cancelable, composed: event.composed,
    view: event.view, detail: event.detail, screenX: event.screenX, screenY: event.screenY,
    clientX: event.clientX, clientY: event.clientY, ctrlKey: event.ctrlKey,
    shiftKey: event.shiftKey, altKey: event.altKey, metaKey: event.metaKey,
    button: event.button, buttons: event.buttons, relatedTarget: event.relatedTarget,
  });
  const handOver = (event, copy) => {
    event.stopImmediatePropagation();
    const target = event.composedPath()[0] || event.target;
    if (!target.dispatchEvent(copy)) event.preventDefault();
  };
  const onDrag = (event) => {
    if (!event.isTrusted || drag === null) return;
    const data = new DataTransfer();
    for (const file of event.type === 'drop' ? drag.dropped : drag.listed) data.items.add(file);
    if (event.type === 'drop') drag = null;
    handOver(event, new DragEvent(event.type, {...pointer(event), dataTransfer: data}));
  };
  for (const type of ['dragenter', 'dragover', 'drop']) addEventListener(type, onDrag, true);
  addEventListener('paste', (event) => {
    if (!event.isTrusted) return;
    const file = picture;
    picture = undefined;
    if (!file) return;
    const data = new DataTransfer();
    for (const type of ['text/plain', 'text/html']) {
      const text = event.clipboardData ? event.clipboardData.getData(type) : '';
      if (text) data.setData(type, text);
    }
    data.items.add(file);
    handOver(event, new ClipboardEvent('paste', {bubbles: true, cancelable: true, composed: true,
                                                 clipboardData: data}));
  }, true);
  const expire = (event) => { if (event.isTrusted) picture = undefined; };
  addEventListener('pointerdown', expire, true);
  addEventListener('keyup', expire, true);
})();
)JS";

struct StrvFree {
  void operator()(gchar** strings) const { g_strfreev(strings); }
};

struct EventFree {
  void operator()(GdkEvent* event) const { gdk_event_free(event); }
};
using EventPtr = std::unique_ptr<GdkEvent, EventFree>;

// A key event as the engine hands it back when the page has left it alone.
struct KeySignature {
  GdkEventType type;
  guint32 time;
  guint16 keycode;
  guint state;
  bool operator==(const KeySignature&) const = default;
};

KeySignature signature_of(const GdkEventKey& event) {
  return {event.type, event.time, event.hardware_keycode, event.state};
}

struct PageFiles {
  // The drag over the page now, whether it comes from another program, and the files it offers.
  GObjectPtr<GdkDragContext> drag;
  bool from_outside = false;
  std::vector<DroppedFile> listed;
  // A paste waits for the clipboard's picture; the keys pressed meanwhile wait with it, in order.
  bool reading_clipboard = false;
  std::vector<EventPtr> held;
  bool replaying = false;
  // The last keys handed to the engine: it hands back those the page left alone, and they go on.
  std::deque<KeySignature> passed;

  void pass(const GdkEventKey& event) {
    passed.push_back(signature_of(event));
    if (passed.size() > 16) passed.pop_front();
  }
  bool handed_back(const GdkEventKey& event) const {
    return std::ranges::find(passed, signature_of(event)) != passed.end();
  }
};

void delete_state(gpointer state) { delete static_cast<PageFiles*>(state); }

PageFiles& state_of(WebKitWebView* view) {
  return *static_cast<PageFiles*>(g_object_get_data(G_OBJECT(view), kStateKey));
}

// Calls the framework's world of the page's top-level document with text arguments.
void call_world(WebKitWebView* view, const char* body,
                std::initializer_list<std::pair<const char*, std::string>> arguments) {
  GVariantBuilder builder;
  g_variant_builder_init(&builder, G_VARIANT_TYPE_VARDICT);
  for (const auto& [name, value] : arguments) {
    g_variant_builder_add(&builder, "{sv}", name, g_variant_new_string(value.c_str()));
  }
  webkit_web_view_call_async_javascript_function(view, body, -1, g_variant_builder_end(&builder),
                                                 kFilesWorld, nullptr, nullptr, nullptr, nullptr);
}

// ---- files dropped from another program ----

void follow_drag(WebKitWebView* view, GdkDragContext* context) {
  auto& state = state_of(view);
  if (state.drag.get() == context) return;
  if (!state.listed.empty()) call_world(view, "files.forget()", {});
  state.drag = retain(context);
  // A drag from a web view of the program (a page's own drag data) has its source in this process.
  state.from_outside = gtk_drag_get_source_widget(context) == nullptr;
  state.listed.clear();
}

gboolean on_drag_motion(GtkWidget* widget, GdkDragContext* context, gint, gint, guint, gpointer) {
  follow_drag(WEBKIT_WEB_VIEW(widget), context);
  return FALSE;  // the engine goes on with the drag as always
}

// The engine asks for the drag's data as soon as it enters; its address list names the files, and
// the page's world is told of them before the engine tells the page the drag has entered.
void on_drag_data(GtkWidget* widget, GdkDragContext* context, gint, gint, GtkSelectionData* data,
                  guint, guint, gpointer) {
  auto* view = WEBKIT_WEB_VIEW(widget);
  auto& state = state_of(view);
  if (state.drag.get() != context || !state.from_outside || !state.listed.empty()) return;
  if (gtk_selection_data_get_target(data) != gdk_atom_intern_static_string("text/uri-list")) return;
  const std::unique_ptr<gchar*, StrvFree> uris(gtk_selection_data_get_uris(data));
  if (!uris) return;
  const std::vector<std::string> addresses(uris.get(), uris.get() + g_strv_length(uris.get()));
  const std::vector<std::string> paths = local_paths(addresses);
  state.listed = files_to_offer(paths);
  if (state.listed.empty()) {
    if (!paths.empty())
      trace_dropped("files dragged onto a page", "no regular file, or more than 128 MiB in all");
    return;
  }
  call_world(view, "files.list(listing)", {{"listing", listing_json(state.listed)}});
}

// The user's drop is the grant: the contents go to the page's world before the engine hands the
// drop to the page.
gboolean on_drag_drop(GtkWidget* widget, GdkDragContext* context, gint, gint, guint, gpointer) {
  auto* view = WEBKIT_WEB_VIEW(widget);
  auto& state = state_of(view);
  if (state.drag.get() != context || state.listed.empty()) return FALSE;
  std::uint64_t left = kMostDroppedBytes;
  for (const auto& file : state.listed) {
    const auto contents = read_small_file(file.path, left);
    if (!contents) {
      trace_dropped("a file dropped on a page", file.path + " could not be read whole");
      continue;
    }
    left -= contents->size();
    GCharPtr data(
        g_base64_encode(reinterpret_cast<const guchar*>(contents->data()), contents->size()));
    call_world(view, "files.add(name, type, data)",
               {{"name", file.name}, {"type", file.type}, {"data", data.get()}});
  }
  return FALSE;
}

// ---- a picture pasted from the clipboard ----

// The clipboard is read for a picture when the user pastes; the page's world has it (or is told
// there is none) before the engine pastes.
class PictureRequest {
 public:
  using Done = void (*)(WebKitWebView* view, GdkPixbuf* picture);
  static void start(WebKitWebView* view, Done done) {
    auto* request = new PictureRequest(view, done);
    gtk_clipboard_request_image(gtk_widget_get_clipboard(GTK_WIDGET(view), GDK_SELECTION_CLIPBOARD),
                                &PictureRequest::received, request);
  }

  ~PictureRequest() { g_weak_ref_clear(&view_); }
  PictureRequest(const PictureRequest&) = delete;
  PictureRequest& operator=(const PictureRequest&) = delete;

 private:
  PictureRequest(WebKitWebView* view, Done done) : done_(done) { g_weak_ref_init(&view_, view); }

  static void received(GtkClipboard*, GdkPixbuf* picture, gpointer data) {
    std::unique_ptr<PictureRequest> request(static_cast<PictureRequest*>(data));
    auto view = adopt(static_cast<WebKitWebView*>(g_weak_ref_get(&request->view_)));
    if (view) request->done_(view.get(), picture);
  }

  GWeakRef view_;
  Done done_;
};

void hand_over_picture(WebKitWebView* view, GdkPixbuf* picture) {
  gchar* png = nullptr;
  gsize size = 0;
  GError* error = nullptr;
  if (picture == nullptr ||
      !gdk_pixbuf_save_to_buffer(picture, &png, &size, "png", &error, nullptr)) {
    const GErrorPtr failure(error);
    if (failure) trace_dropped("the clipboard's picture", failure->message);
    call_world(view, "files.paste(name, type, data)", {{"name", ""}, {"type", ""}, {"data", ""}});
    return;
  }
  const GCharPtr owned(png);
  GCharPtr data(g_base64_encode(reinterpret_cast<const guchar*>(png), size));
  call_world(view, "files.paste(name, type, data)",
             {{"name", kPictureName}, {"type", kPictureType}, {"data", data.get()}});
}

// The keys held while the clipboard was read go to the engine in the order they came.
void replay_held_keys(WebKitWebView* view, GdkPixbuf* picture) {
  hand_over_picture(view, picture);
  auto& state = state_of(view);
  state.reading_clipboard = false;
  auto held = std::exchange(state.held, {});
  state.replaying = true;
  for (const auto& event : held) gtk_widget_event(GTK_WIDGET(view), event.get());
  state.replaying = false;
}

// Before the engine, for presses and releases alike.
gboolean on_key(GtkWidget* widget, GdkEventKey* event, gpointer) {
  auto* view = WEBKIT_WEB_VIEW(widget);
  auto& state = state_of(view);
  // A key the engine hands back has been through here already, and must reach the engine's own
  // handler at once: the engine waits for it.
  if (state.handed_back(*event)) return FALSE;
  if (state.reading_clipboard) {
    state.held.emplace_back(gdk_event_copy(reinterpret_cast<GdkEvent*>(event)));
    return TRUE;
  }
  if (state.replaying || event->type != GDK_KEY_PRESS || !is_paste(read_key(*event).chord())) {
    state.pass(*event);
    return FALSE;
  }
  state.reading_clipboard = true;
  state.held.emplace_back(gdk_event_copy(reinterpret_cast<GdkEvent*>(event)));
  PictureRequest::start(view, replay_held_keys);
  return TRUE;
}

// The context menu of an editable spot offers the engine's own paste: the picture is read as the
// menu opens, and waits in the page's world for that paste.
gboolean on_context_menu(WebKitWebView* view, WebKitContextMenu*, GdkEvent*,
                         WebKitHitTestResult* hit, gpointer) {
  if (webkit_hit_test_result_context_is_editable(hit))
    PictureRequest::start(view, hand_over_picture);
  return FALSE;
}

void add_world_script(WebKitUserContentManager* content) {
  WebKitUserScript* script = webkit_user_script_new_for_world(
      kWorldScript, WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
      WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, kFilesWorld, nullptr, nullptr);
  webkit_user_content_manager_add_script(content, script);
  webkit_user_script_unref(script);
}

}  // namespace

void attach_page_files(WebviewHost& host) {
  WebKitWebView* view = host.view;
  add_world_script(host.content.get());
  g_object_set_data_full(G_OBJECT(view), kStateKey, new PageFiles, delete_state);
  g_signal_connect(view, "drag-motion", G_CALLBACK(on_drag_motion), nullptr);
  g_signal_connect(view, "drag-data-received", G_CALLBACK(on_drag_data), nullptr);
  g_signal_connect(view, "drag-drop", G_CALLBACK(on_drag_drop), nullptr);
  g_signal_connect(view, "key-press-event", G_CALLBACK(on_key), nullptr);
  g_signal_connect(view, "key-release-event", G_CALLBACK(on_key), nullptr);
  g_signal_connect(view, "context-menu", G_CALLBACK(on_context_menu), nullptr);
}

}  // namespace kelvaro::framework::gtk
