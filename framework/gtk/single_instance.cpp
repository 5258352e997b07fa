// Single instance through a Unix socket in a private per-user folder. A lock file decides who
// runs: whoever holds its lock is the running instance and listens on the socket; a later
// launch connects, hands over its command line and working folder, waits for the running
// instance to confirm, and exits. The kernel drops the lock of a process that dies, so a crash
// leaves nothing that stops the next start (the stale socket file is replaced).
#include "framework/single_instance.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <gtk/gtk.h>
#include <glib-unix.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <thread>

#include "framework/descriptor.h"
#include "framework/gtk/gobject_ptr.h"
#include "framework/gtk/gtk_app.h"
#include "framework/gtk/instance_channel.h"
#include "framework/small_file.h"

namespace kelvaro::framework::gtk {

namespace {

using Clock = std::chrono::steady_clock;

// How long a second launch keeps trying to reach the running instance (which may be starting
// or ending at that moment) before it gives up.
constexpr auto kHandoverDeadline = std::chrono::seconds(10);
constexpr auto kRetryPause = std::chrono::milliseconds(20);
// A connection that has not sent its whole message by then is dropped.
constexpr guint kReadDeadlineMs = 5000;
constexpr char kAcknowledgement = '!';

Error system_error(const std::string& what) { return make_error(what + ": " + std::strerror(errno)); }

std::optional<FolderFacts> folder_facts(const std::string& path) {
  struct stat info {};
  if (::lstat(path.c_str(), &info) != 0) return std::nullopt;
  return FolderFacts{S_ISDIR(info.st_mode), info.st_uid, info.st_mode & 07777};
}

// The runtime folder when it is private and ours to write, else a folder of our own in /tmp.
Result<std::string> channel_folder(std::string_view identifier) {
  const uid_t user = ::getuid();
  if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime != nullptr && runtime[0] == '/') {
    auto facts = folder_facts(runtime);
    if (facts && judge_folder(*facts, user) == FolderVerdict::Usable) return std::string(runtime);
  }
  const std::string fallback = fallback_folder(identifier, user);
  if (::mkdir(fallback.c_str(), 0700) != 0 && errno != EEXIST) {
    return system_error("cannot create " + fallback);
  }
  auto facts = folder_facts(fallback);
  if (!facts || judge_folder(*facts, user) != FolderVerdict::Usable) {
    return make_error(fallback + " is not a private folder this user can write to");
  }
  return fallback;
}

uid_t peer_user(int socket) {
  ucred credentials{};
  socklen_t size = sizeof credentials;
  if (::getsockopt(socket, SOL_SOCKET, SO_PEERCRED, &credentials, &size) != 0) {
    return static_cast<uid_t>(-1);
  }
  return credentials.uid;
}

std::optional<sockaddr_un> address_of(const std::string& path) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  if (path.size() >= sizeof address.sun_path) return std::nullopt;
  std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
  return address;
}

// This process's command line, as the kernel keeps it: each argument ends with a NUL byte.
std::vector<std::string> own_arguments() {
  std::vector<std::string> arguments;
  const auto line = read_small_file("/proc/self/cmdline", kHandoverLimit);
  std::string_view rest = line ? std::string_view(*line) : std::string_view();
  while (!rest.empty()) {
    const auto end = rest.find('\0');
    arguments.emplace_back(rest.substr(0, end));
    rest.remove_prefix(end == std::string_view::npos ? rest.size() : end + 1);
  }
  return arguments;
}

std::string own_working_folder() {
  GCharPtr folder(g_get_current_dir());
  return folder ? folder.get() : "";
}

bool send_all(int socket, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t sent = ::send(socket, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (sent < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    bytes.remove_prefix(static_cast<std::size_t>(sent));
  }
  return true;
}

bool acknowledged(int socket, Clock::time_point deadline) {
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    if (left.count() <= 0) return false;
    pollfd ready{socket, POLLIN, 0};
    const int polled = ::poll(&ready, 1, static_cast<int>(left.count()));
    if (polled < 0 && errno == EINTR) continue;
    if (polled <= 0) return false;
    char answer = 0;
    const ssize_t got = ::recv(socket, &answer, 1, 0);
    if (got < 0 && errno == EINTR) continue;
    return got == 1 && answer == kAcknowledgement;
  }
}

enum class Role : std::uint8_t { Primary, HandedOver };

// One connection from a later launch, read without blocking until it closes its side.
struct Incoming {
  class SingleInstance* owner = nullptr;
  Descriptor socket;
  std::string bytes;
  guint watch = 0;
  guint timeout = 0;
};

class SingleInstance final : public Plugin {
 public:
  explicit SingleInstance(SecondInstanceCallback callback) : callback_(std::move(callback)) {}

  std::string_view name() const override { return "single instance"; }

  Status setup(App& app) override {
    app_ = &app;
    gtk_app_ = dynamic_cast<GtkApp*>(&app);
    if (gtk_app_ == nullptr) return make_error("needs the GTK application");
    const std::string& identifier = gtk_app_->identifier();
    if (identifier.empty() || identifier.find('/') != std::string::npos) {
      return make_error("needs a plain application identifier");
    }
    auto folder = channel_folder(identifier);
    if (!folder) return folder.error();
    folder_ = Descriptor(::open(folder.value().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!folder_.valid()) return system_error("cannot open " + folder.value());
    socket_path_ = socket_address(folder.value(), socket_name(identifier), folder_.get());
    socket_file_ = socket_name(identifier);
    lock_ = Descriptor(::openat(folder_.get(), lock_name(identifier).c_str(),
                                O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600));
    if (!lock_.valid()) return system_error("cannot open the instance lock");

    auto role = claim_or_hand_over();
    if (!role) return role.error();
    if (role.value() == Role::HandedOver) {
      // End the launcher's busy cue: this launch will never show a window.
      gdk_notify_startup_complete();
      std::fflush(stdout);
      std::fflush(stderr);
      ::_exit(0);
    }
    return listen_for_launches();
  }

  void on_run_event(App&, const RunEvent& event) override {
    // Launches are taken once the application has set itself up.
    if (event.kind == RunEventKind::Ready && listener_.valid() && accept_watch_ == 0) {
      accept_watch_ = g_unix_fd_add(listener_.get(), G_IO_IN, &SingleInstance::on_acceptable, this);
    }
  }

 private:
  Result<Role> claim_or_hand_over() {
    const auto deadline = Clock::now() + kHandoverDeadline;
    const std::string message =
        encode_handover({own_arguments(), own_working_folder(), gtk_app_->launch_token()});
    while (Clock::now() < deadline) {
      if (::flock(lock_.get(), LOCK_EX | LOCK_NB) == 0) return Role::Primary;
      if (errno != EWOULDBLOCK && errno != EINTR) return system_error("cannot take the instance lock");
      Descriptor connection = connect_to_running();
      if (connection.valid()) {
        if (peer_user(connection.get()) != ::getuid()) {
          return make_error("the instance socket belongs to another user");
        }
        if (send_all(connection.get(), message) && ::shutdown(connection.get(), SHUT_WR) == 0 &&
            acknowledged(connection.get(), deadline)) {
          return Role::HandedOver;
        }
      }
      std::this_thread::sleep_for(kRetryPause);
    }
    return make_error("another instance holds the lock but does not answer");
  }

  Descriptor connect_to_running() const {
    auto address = address_of(socket_path_);
    if (!address) return {};
    Descriptor connection(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (!connection.valid()) return {};
    if (::connect(connection.get(), reinterpret_cast<const sockaddr*>(&*address), sizeof *address) != 0) {
      return {};
    }
    return connection;
  }

  Status listen_for_launches() {
    // Whatever a dead instance left there goes; we hold the lock, so no one else listens.
    ::unlinkat(folder_.get(), socket_file_.c_str(), 0);
    auto address = address_of(socket_path_);
    if (!address) return make_error("the instance socket's path is too long");
    listener_ = Descriptor(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
    if (!listener_.valid()) return system_error("cannot create the instance socket");
    if (::bind(listener_.get(), reinterpret_cast<const sockaddr*>(&*address), sizeof *address) != 0) {
      return system_error("cannot bind the instance socket");
    }
    ::fchmodat(folder_.get(), socket_file_.c_str(), 0600, 0);
    if (::listen(listener_.get(), 16) != 0) return system_error("cannot listen on the instance socket");
    return {};
  }

  static gboolean on_acceptable(gint, GIOCondition, gpointer data) {
    static_cast<SingleInstance*>(data)->accept_all();
    return G_SOURCE_CONTINUE;
  }

  void accept_all() {
    for (;;) {
      Descriptor socket(::accept4(listener_.get(), nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC));
      if (!socket.valid()) return;
      // Only this user's own launches are heard.
      if (peer_user(socket.get()) != ::getuid()) continue;
      auto incoming = std::make_unique<Incoming>();
      incoming->owner = this;
      incoming->socket = std::move(socket);
      Incoming* raw = incoming.get();
      raw->watch = g_unix_fd_add(raw->socket.get(), static_cast<GIOCondition>(G_IO_IN | G_IO_HUP | G_IO_ERR),
                                 &SingleInstance::on_readable, raw);
      raw->timeout = g_timeout_add(kReadDeadlineMs, &SingleInstance::on_read_deadline, raw);
      incoming_.push_back(std::move(incoming));
    }
  }

  static gboolean on_readable(gint, GIOCondition, gpointer data) {
    auto* incoming = static_cast<Incoming*>(data);
    return incoming->owner->read_some(*incoming);
  }

  static gboolean on_read_deadline(gpointer data) {
    auto* incoming = static_cast<Incoming*>(data);
    incoming->timeout = 0;
    incoming->owner->drop(*incoming);
    return G_SOURCE_REMOVE;
  }

  gboolean read_some(Incoming& incoming) {
    char chunk[4096];
    for (;;) {
      const ssize_t got = ::recv(incoming.socket.get(), chunk, sizeof chunk, 0);
      if (got > 0) {
        incoming.bytes.append(chunk, static_cast<std::size_t>(got));
        if (incoming.bytes.size() > kHandoverLimit) break;
        continue;
      }
      if (got < 0 && errno == EINTR) continue;
      if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return G_SOURCE_CONTINUE;
      if (got == 0) deliver(incoming);
      break;
    }
    incoming.watch = 0;
    drop(incoming);
    return G_SOURCE_REMOVE;
  }

  void deliver(Incoming& incoming) {
    auto handover = decode_handover(incoming.bytes);
    if (!handover) return;
    // The launch's token raises the window the callback brings forward, and no later one.
    gtk_app_->offer_activation_token(std::move(handover->activation_token));
    if (callback_) callback_(*app_, handover->arguments, handover->working_folder);
    gtk_app_->offer_activation_token(std::nullopt);
    send_all(incoming.socket.get(), std::string_view(&kAcknowledgement, 1));
  }

  void drop(Incoming& incoming) {
    if (incoming.watch != 0) g_source_remove(incoming.watch);
    if (incoming.timeout != 0) g_source_remove(incoming.timeout);
    std::erase_if(incoming_, [&](const auto& held) { return held.get() == &incoming; });
  }

  SecondInstanceCallback callback_;
  App* app_ = nullptr;
  GtkApp* gtk_app_ = nullptr;
  Descriptor folder_;
  Descriptor lock_;  // held for the whole run
  Descriptor listener_;
  std::string socket_path_;
  std::string socket_file_;
  guint accept_watch_ = 0;
  std::vector<std::unique_ptr<Incoming>> incoming_;
};

}  // namespace

}  // namespace kelvaro::framework::gtk

namespace kelvaro::framework {

std::unique_ptr<Plugin> single_instance(SecondInstanceCallback on_second_instance) {
  return std::make_unique<gtk::SingleInstance>(std::move(on_second_instance));
}

}  // namespace kelvaro::framework
