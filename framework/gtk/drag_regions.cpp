#include "framework/gtk/drag_regions.h"

#include <string_view>

#include "framework/gate.h"
#include "framework/webview.h"

namespace kelvaro::framework::gtk {

namespace {

// Only a press on the marked element itself counts: children that are not marked are content.
// The move starts once the pressed pointer moves, so a quick double press is never caught by a
// move the window manager has begun in the meantime.
constexpr std::string_view kScript = R"JS((() => {
  'use strict';
  if (!String(location.href).startsWith('@ORIGIN@')) return;
  const bridge = window.__bridge__;
  if (!bridge) return;
  const invoke = bridge.invoke;
  const ElementType = window.Element;
  const hasAttribute = ElementType.prototype.hasAttribute;
  const ignore = () => {};
  let pressed = false;
  const listen = (type, handler) => window.addEventListener(type, handler, true);
  listen('mousedown', (event) => {
    pressed = false;
    if (event.button !== 0 || !event.isTrusted) return;
    const target = event.target;
    if (!(target instanceof ElementType) || !hasAttribute.call(target, '@ATTRIBUTE@')) return;
    event.preventDefault();
    if (event.detail === 2) {
      invoke('@TOGGLE@', {}).catch(ignore);
    } else {
      pressed = true;
    }
  });
  listen('mousemove', (event) => {
    if (!pressed) return;
    pressed = false;
    if (event.isTrusted && (event.buttons & 1) !== 0) invoke('@DRAG@', {}).catch(ignore);
  });
  listen('mouseup', () => { pressed = false; });
})();
)JS";

void replace(std::string& text, std::string_view marker, std::string_view value) {
  const auto at = text.find(marker);
  if (at != std::string::npos) text.replace(at, marker.size(), value);
}

}  // namespace

std::string drag_region_script() {
  std::string script(kScript);
  replace(script, "@ORIGIN@", kLocalOriginPrefix);
  replace(script, "@ATTRIBUTE@", kDragRegionAttribute);
  replace(script, "@TOGGLE@", kToggleMaximizeCommand);
  replace(script, "@DRAG@", kDragCommand);
  return script;
}

}  // namespace kelvaro::framework::gtk
