/*
 * Maps the stock WebKit context-menu actions to fixed Persian labels, so a menu built by the
 * engine can show its items in Persian. The lookup is a single switch over
 * WebKitContextMenuAction. Every label is a string literal, so the returned views point into
 * static storage and stay valid for the whole run of the program. Actions that carry no fixed
 * wording get no label, and the caller keeps whatever text the item already has.
 */
#include "framework/gtk/context_menu_text.h"

namespace kelvaro::framework::gtk {

// Pure and stateless: the same action always yields the same view and nothing is allocated, so it
// can be called for every item each time a menu opens.
std::optional<std::string_view> context_menu_label(WebKitContextMenuAction action) {
  // The switch has no default branch. A compiler that checks enum switches therefore reports an
  // enumerator with no case, and any value without a case leaves the switch and reaches the empty
  // result below.
  switch (action) {
    case WEBKIT_CONTEXT_MENU_ACTION_OPEN_LINK: return "باز کردن پیوند";
    case WEBKIT_CONTEXT_MENU_ACTION_OPEN_LINK_IN_NEW_WINDOW: return "باز کردن پیوند در پنجرهٔ تازه";
    case WEBKIT_CONTEXT_MENU_ACTION_DOWNLOAD_LINK_TO_DISK: return "دانلود فایل پیوند";
    case WEBKIT_CONTEXT_MENU_ACTION_COPY_LINK_TO_CLIPBOARD: return "رونوشت نشانی پیوند";
    case WEBKIT_CONTEXT_MENU_ACTION_OPEN_IMAGE_IN_NEW_WINDOW: return "باز کردن تصویر در پنجرهٔ تازه";
    case WEBKIT_CONTEXT_MENU_ACTION_DOWNLOAD_IMAGE_TO_DISK: return "دانلود تصویر";
    case WEBKIT_CONTEXT_MENU_ACTION_COPY_IMAGE_TO_CLIPBOARD: return "رونوشت تصویر";
    case WEBKIT_CONTEXT_MENU_ACTION_COPY_IMAGE_URL_TO_CLIPBOARD: return "رونوشت نشانی تصویر";
    case WEBKIT_CONTEXT_MENU_ACTION_OPEN_FRAME_IN_NEW_WINDOW: return "باز کردن قاب در پنجرهٔ تازه";
    case WEBKIT_CONTEXT_MENU_ACTION_GO_BACK: return "عقب";
    case WEBKIT_CONTEXT_MENU_ACTION_GO_FORWARD: return "جلو";
    case WEBKIT_CONTEXT_MENU_ACTION_STOP: return "توقف";
    case WEBKIT_CONTEXT_MENU_ACTION_RELOAD: return "بارگذاری دوباره";
    case WEBKIT_CONTEXT_MENU_ACTION_COPY: return "رونوشت";
    case WEBKIT_CONTEXT_MENU_ACTION_CUT: return "برش";
    case WEBKIT_CONTEXT_MENU_ACTION_PASTE: return "چسباندن";
    case WEBKIT_CONTEXT_MENU_ACTION_DELETE: return "حذف";
    case WEBKIT_CONTEXT_MENU_ACTION_SELECT_ALL: return "انتخاب همه";
    case WEBKIT_CONTEXT_MENU_ACTION_INPUT_METHODS: return "روش‌های ورودی";
    case WEBKIT_CONTEXT_MENU_ACTION_UNICODE: return "درج نویسهٔ کنترلی یونیکد";
    case WEBKIT_CONTEXT_MENU_ACTION_NO_GUESSES_FOUND: return "پیشنهادی پیدا نشد";
    case WEBKIT_CONTEXT_MENU_ACTION_IGNORE_SPELLING: return "نادیده گرفتن این املا";
    case WEBKIT_CONTEXT_MENU_ACTION_LEARN_SPELLING: return "افزودن به واژه‌نامه";
    case WEBKIT_CONTEXT_MENU_ACTION_IGNORE_GRAMMAR: return "نادیده گرفتن این دستور زبان";
    case WEBKIT_CONTEXT_MENU_ACTION_FONT_MENU: return "قلم";
    case WEBKIT_CONTEXT_MENU_ACTION_BOLD: return "پررنگ";
    case WEBKIT_CONTEXT_MENU_ACTION_ITALIC: return "کج";
    case WEBKIT_CONTEXT_MENU_ACTION_UNDERLINE: return "زیرخط";
    case WEBKIT_CONTEXT_MENU_ACTION_OUTLINE: return "دورخط";
    case WEBKIT_CONTEXT_MENU_ACTION_INSPECT_ELEMENT: return "بازرسی این بخش";
    case WEBKIT_CONTEXT_MENU_ACTION_OPEN_VIDEO_IN_NEW_WINDOW: return "باز کردن ویدیو در پنجرهٔ تازه";
    case WEBKIT_CONTEXT_MENU_ACTION_OPEN_AUDIO_IN_NEW_WINDOW: return "باز کردن صدا در پنجرهٔ تازه";
    case WEBKIT_CONTEXT_MENU_ACTION_COPY_VIDEO_LINK_TO_CLIPBOARD: return "رونوشت نشانی ویدیو";
    case WEBKIT_CONTEXT_MENU_ACTION_COPY_AUDIO_LINK_TO_CLIPBOARD: return "رونوشت نشانی صدا";
    case WEBKIT_CONTEXT_MENU_ACTION_TOGGLE_MEDIA_CONTROLS:
      return "نمایش دکمه‌های پخش";
    case WEBKIT_CONTEXT_MENU_ACTION_TOGGLE_MEDIA_LOOP: return "پخش پیاپی";
    case WEBKIT_CONTEXT_MENU_ACTION_ENTER_VIDEO_FULLSCREEN: return "تمام‌صفحه";
    case WEBKIT_CONTEXT_MENU_ACTION_MEDIA_PLAY: return "پخش";
    case WEBKIT_CONTEXT_MENU_ACTION_MEDIA_PAUSE: return "مکث";
    case WEBKIT_CONTEXT_MENU_ACTION_MEDIA_MUTE: return "بی‌صدا";
    case WEBKIT_CONTEXT_MENU_ACTION_DOWNLOAD_VIDEO_TO_DISK: return "دانلود ویدیو";
    case WEBKIT_CONTEXT_MENU_ACTION_DOWNLOAD_AUDIO_TO_DISK: return "دانلود صدا";
    case WEBKIT_CONTEXT_MENU_ACTION_INSERT_EMOJI: return "درج شکلک";
    case WEBKIT_CONTEXT_MENU_ACTION_PASTE_AS_PLAIN_TEXT:
      return "چسباندن به‌صورت متن ساده";
    // A spelling guess is labelled with the suggested word itself, and the empty and custom
    // actions name nothing stock. All three fall out to no label rather than getting a fixed text.
    case WEBKIT_CONTEXT_MENU_ACTION_SPELLING_GUESS:
    case WEBKIT_CONTEXT_MENU_ACTION_NO_ACTION:
    case WEBKIT_CONTEXT_MENU_ACTION_CUSTOM: break;
  }
  return std::nullopt;
}

}  // namespace kelvaro::framework::gtk
