/*
 * Installs a trace sink that turns each dropped failure into one structured GLib debug record
 * under the given domain, carrying the failure's text and its source file, line and function.
 */
#include "framework/gtk/trace_log.h"

#include <glib.h>

#include <array>
#include <utility>

#include "framework/trace.h"

namespace kelvaro::framework::gtk {

void log_dropped_failures(std::string domain) {
  set_trace_sink([domain = std::move(domain)](const DroppedFailure& failure) {
    // Nothing is put together for a message nobody asked to see.
    if (g_log_writer_default_would_drop(G_LOG_LEVEL_DEBUG, domain.c_str())) return;
    // These locals must live until the logging call, since each field's -1 length means it only
    // points at a NUL-terminated buffer.
    const std::string message = trace_line(failure);
    const std::string file(failure.where.file_name());
    const std::string line = std::to_string(failure.where.line());
    const std::string function(function_name(failure.where));
    const std::array<GLogField, 6> fields = {{
        {"GLIB_DOMAIN", domain.c_str(), -1},
        {"PRIORITY", "7", -1},  // debug
        {"MESSAGE", message.c_str(), -1},
        {"CODE_FILE", file.c_str(), -1},
        {"CODE_LINE", line.c_str(), -1},
        {"CODE_FUNC", function.c_str(), -1},
    }};
    g_log_structured_array(G_LOG_LEVEL_DEBUG, fields.data(), fields.size());
  });
}

}  // namespace kelvaro::framework::gtk
