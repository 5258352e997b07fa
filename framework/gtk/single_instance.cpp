// Single instance through a Unix socket in a private per-user folder. A lock file decides who
// runs: whoever holds its lock is the running instance and listens on the socket; a later
// launch connects, hands over its command line and working folder, waits for the running
// instance to confirm, and exits. The kernel drops the lock of a process that dies, so a crash
// leaves nothing that stops the next start (the stale socket file is replaced). The folder is the
// session's runtime folder, or, where that cannot hold the channel (unset, someone else's, full),
// a folder of the user's own beside the cache folder, which no other user can take.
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

#include "framework/atomic_file.h"
#include "framework/descriptor.h"
#include "framework/gtk/folders.h"
#include "framework/gtk/gobject_ptr.h"
#include "framework/gtk/gtk_app.h"
#include "framework/gtk/instance_channel.h"
#include "framework/interrupted.h"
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
// What launches may hold of the running instance at once: a connection more, or a byte more than
// all of them together may send, is dropped at once (its launch tries again). A launch's message
// is a command line, a folder and a token: a few KiB.
constexpr std::size_t kPendingLimit = 8;
constexpr std::size_t kPendingBytesLimit = kHandoverLimit;
constexpr char kAcknowledgement = '!';
// What a running instance says to a launch it drops only because too much is pending: try again.
constexpr char kBusy = '?';

Error system_error(const std::string& what) {
  return make_error(what + ": " + std::strerror(errno));
}

std::optional<FolderFacts> folder_facts(const std::string& path) {
  struct stat info {};
  if (::lstat(path.c_str(), &info) != 0) return std::nullopt;
  return FolderFacts{S_ISDIR(info.st_mode), info.st_uid, info.st_mode & 07777};
}

Result<std::string> runtime_folder() {
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  if (runtime == nullptr || runtime[0] == '\0') return make_error("XDG_RUNTIME_DIR is not set");
  if (runtime[0] != '/') return make_error("XDG_RUNTIME_DIR is not an absolute path");
  return std::string(runtime);
}

std::string host_name() {
  char name[256] = {};
  if (::gethostname(name, sizeof name - 1) != 0) return {};
  return name;
}

Result<std::string> own_folder(std::string_view identifier) {
  return user_folder(UserFolder::Cache, fallback_folder_name(identifier, host_name()));
}

// The channel's files in one folder: the folder held open, its lock file and the socket's address.
struct Place {
  std::string folder;
  Descriptor folder_fd;
  Descriptor lock;
  std::string socket_path;
  std::string socket_file;
};

enum class Creation : std::uint8_t { LookOnly, Create };

// The place in `folder` when it is a private folder of this user's, created first if asked.
Result<Place> open_place(const std::string& folder, std::string_view identifier,
                         Creation creation) {
  if (creation == Creation::Create) {
    if (Status made = create_folders(folder); !made) return made.error();
  }
  auto facts = folder_facts(folder);
  if (!facts || judge_folder(*facts, ::getuid()) != FolderVerdict::Usable) {
    return make_error(folder + " is not a private folder this user can write to");
  }
  Place place;
  place.folder = folder;
  place.folder_fd = Descriptor(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!place.folder_fd.valid()) return system_error("cannot open " + folder);
  place.socket_file = socket_name(identifier);
  place.socket_path = socket_address(folder, place.socket_file, place.folder_fd.get());
  const int create = creation == Creation::Create ? O_CREAT : 0;
  place.lock = Descriptor(::openat(place.folder_fd.get(), lock_name(identifier).c_str(),
                                   O_RDWR | create | O_CLOEXEC | O_NOFOLLOW, 0600));
  if (!place.lock.valid()) return system_error("cannot open the instance lock in " + folder);
  return place;
}

// What a launch says when it runs somewhere else than the runtime folder, and why.
void say_where(const std::string& folder, const std::vector<std::string>& reasons) {
  std::string line = std::string(program_invocation_short_name) + ": the instance socket is in " +
                     folder;
  for (std::size_t i = 0; i < reasons.size(); ++i)
    line += (i == 0 ? " because " : "; ") + reasons[i];
  line += '\n';
  std::fputs(line.c_str(), stderr);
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
    const ssize_t sent = retry_interrupted(
        [&] { return ::send(socket, bytes.data(), bytes.size(), MSG_NOSIGNAL); });
    if (sent < 0) return false;
    bytes.remove_prefix(static_cast<std::size_t>(sent));
  }
  return true;
}

HandoverForm other_form(HandoverForm form) {
  return form == HandoverForm::Current ? HandoverForm::Earlier : HandoverForm::Current;
}

enum class Answer : std::uint8_t { Acknowledged, Busy, ClosedUnread, None };

// The running instance's answer to a hand-over. One that closes without a word could not read the
// message: an instance of an earlier version does so with the current form.
Answer answer_to_handover(int socket, Clock::time_point deadline) {
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline -
                                                                            Clock::now());
    if (left.count() <= 0) return Answer::None;
    pollfd ready{socket, POLLIN, 0};
    const int polled = ::poll(&ready, 1, static_cast<int>(left.count()));
    if (polled < 0 && errno == EINTR) continue;  // a signal: wait again for the time left
    if (polled <= 0) return Answer::None;
    char answer = 0;
    const ssize_t got = retry_interrupted([&] { return ::recv(socket, &answer, 1, 0); });
    if (got == 0) return Answer::ClosedUnread;
    if (got == 1 && answer == kAcknowledgement) return Answer::Acknowledged;
    if (got == 1 && answer == kBusy) return Answer::Busy;
    return Answer::None;
  }
}

enum class Role : std::uint8_t { Primary, HandedOver, NoneRunning };
enum class Claim : std::uint8_t { Allowed, HandOverOnly };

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
    handover_ = {own_arguments(), own_working_folder(), gtk_app_->launch_token()};
    const Result<std::string> runtime = runtime_folder();
    const Result<std::string> own = own_folder(identifier);

    // A running instance takes this launch, wherever a launch before it found room.
    std::vector<std::string> running_places;
    for (const auto* folder : {&runtime, &own}) {
      if (folder->ok()) running_places.push_back(folder->value());
    }
    running_places.push_back(legacy_folder(identifier, ::getuid()));
    for (const std::string& folder : running_places) {
      auto place = open_place(folder, identifier, Creation::LookOnly);
      if (!place) continue;
      auto role = claim_or_hand_over(place.value(), Claim::HandOverOnly);
      if (!role) return role.error();
      if (role.value() == Role::HandedOver) end_this_launch();
    }

    // Otherwise this launch runs, in the first folder that can hold the channel.
    std::vector<std::string> reasons;
    for (const auto* folder : {&runtime, &own}) {
      if (!folder->ok()) {
        reasons.push_back(folder->error().message);
        continue;
      }
      auto place = open_place(folder->value(), identifier, Creation::Create);
      if (!place) {
        reasons.push_back(place.error().message);
        continue;
      }
      auto role = claim_or_hand_over(place.value(), Claim::Allowed);
      if (!role) return role.error();
      if (role.value() == Role::HandedOver) end_this_launch();
      if (Status listening = listen_for_launches(place.value()); !listening) {
        reasons.push_back(listening.error().message);
        continue;  // the place goes, and its lock with it
      }
      if (!runtime.ok() || place.value().folder != runtime.value()) {
        say_where(place.value().folder, reasons);
      }
      place_ = std::move(place).value();
      return {};
    }
    std::string why = "no folder can hold the instance socket";
    for (std::size_t i = 0; i < reasons.size(); ++i) why += (i == 0 ? ": " : "; ") + reasons[i];
    return make_error(why);
  }

  void on_run_event(App&, const RunEvent& event) override {
    // Launches are taken once the application has set itself up.
    if (event.kind == RunEventKind::Ready && listener_.valid() && accept_watch_ == 0) {
      accept_watch_ = g_unix_fd_add(listener_.get(), G_IO_IN, &SingleInstance::on_acceptable, this);
    }
  }

 private:
  // This launch will never show a window: the launcher's busy cue ends and so does the process.
  [[noreturn]] static void end_this_launch() {
    gdk_notify_startup_complete();
    std::fflush(stdout);
    std::fflush(stderr);
    ::_exit(0);
  }

  // Takes the place's lock, or hands this launch over to whoever holds it. Only asked to hand
  // over, it leaves a lock nobody holds as it is.
  Result<Role> claim_or_hand_over(Place& place, Claim claim) {
    const auto deadline = Clock::now() + kHandoverDeadline;
    while (Clock::now() < deadline) {
      if (retry_interrupted([&] { return ::flock(place.lock.get(), LOCK_EX | LOCK_NB); }) == 0) {
        if (claim == Claim::Allowed) return Role::Primary;
        ::flock(place.lock.get(), LOCK_UN);
        return Role::NoneRunning;
      }
      if (errno != EWOULDBLOCK) return system_error("cannot take the instance lock");
      Descriptor connection = connect_to(place);
      if (connection.valid()) {
        if (peer_user(connection.get()) != ::getuid()) {
          return make_error("the instance socket belongs to another user");
        }
        const std::string message = encode_handover(handover_, form_);
        if (send_all(connection.get(), message) && ::shutdown(connection.get(), SHUT_WR) == 0) {
          const Answer answer = answer_to_handover(connection.get(), deadline);
          if (answer == Answer::Acknowledged) return Role::HandedOver;
          // An instance that cannot read this form may read the other: an upgrade in either
          // direction leaves a running instance of the other version.
          if (answer == Answer::ClosedUnread) form_ = other_form(form_);
        }
      }
      std::this_thread::sleep_for(kRetryPause);
    }
    return make_error("another instance holds the lock but does not answer");
  }

  static Descriptor connect_to(const Place& place) {
    auto address = address_of(place.socket_path);
    if (!address) return {};
    Descriptor connection(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (!connection.valid()) return {};
    if (::connect(connection.get(), reinterpret_cast<const sockaddr*>(&*address),
                  sizeof *address) != 0) {
      return {};
    }
    return connection;
  }

  Status listen_for_launches(const Place& place) {
    // Whatever a dead instance left there goes; we hold the lock, so no one else listens.
    ::unlinkat(place.folder_fd.get(), place.socket_file.c_str(), 0);
    auto address = address_of(place.socket_path);
    if (!address) return make_error("the instance socket's path is too long");
    Descriptor listener(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
    if (!listener.valid()) return system_error("cannot create the instance socket");
    if (::bind(listener.get(), reinterpret_cast<const sockaddr*>(&*address), sizeof *address) !=
        0) {
      return system_error("cannot bind the instance socket in " + place.folder);
    }
    ::fchmodat(place.folder_fd.get(), place.socket_file.c_str(), 0600, 0);
    if (::listen(listener.get(), 16) != 0)
      return system_error("cannot listen on the instance socket");
    listener_ = std::move(listener);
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
      // Only this user's own launches are heard, and only so many at once.
      if (peer_user(socket.get()) != ::getuid()) continue;
      if (incoming_.size() >= kPendingLimit) {
        trace_dropped("a launch's hand-over", "more than 8 launches at once");
        send_all(socket.get(), std::string_view(&kBusy, 1));
        continue;
      }
      auto incoming = std::make_unique<Incoming>();
      incoming->owner = this;
      incoming->socket = std::move(socket);
      Incoming* raw = incoming.get();
      raw->watch = g_unix_fd_add(raw->socket.get(),
                                 static_cast<GIOCondition>(G_IO_IN | G_IO_HUP | G_IO_ERR),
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
    trace_dropped("a launch's hand-over", "not sent whole within 5 s");
    incoming->owner->drop(*incoming);
    return G_SOURCE_REMOVE;
  }

  gboolean read_some(Incoming& incoming) {
    char chunk[4096];
    for (;;) {
      const ssize_t got = retry_interrupted(
          [&] { return ::recv(incoming.socket.get(), chunk, sizeof chunk, 0); });
      if (got > 0) {
        if (pending_bytes_ + static_cast<std::size_t>(got) > kPendingBytesLimit) {
          trace_dropped("a launch's hand-over", "more than 1 MiB pending from launches at once");
          send_all(incoming.socket.get(), std::string_view(&kBusy, 1));
          break;
        }
        incoming.bytes.append(chunk, static_cast<std::size_t>(got));
        pending_bytes_ += static_cast<std::size_t>(got);
        continue;
      }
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
    if (!handover) return trace_dropped("a launch's hand-over", "not a message this program reads");
    // The launch's token raises the window the callback brings forward, and no later one.
    gtk_app_->offer_activation_token(std::move(handover->activation_token));
    if (callback_) callback_(*app_, handover->arguments, handover->working_folder);
    gtk_app_->offer_activation_token(std::nullopt);
    send_all(incoming.socket.get(), std::string_view(&kAcknowledgement, 1));
  }

  void drop(Incoming& incoming) {
    if (incoming.watch != 0) g_source_remove(incoming.watch);
    if (incoming.timeout != 0) g_source_remove(incoming.timeout);
    pending_bytes_ -= incoming.bytes.size();
    std::erase_if(incoming_, [&](const auto& held) { return held.get() == &incoming; });
  }

  SecondInstanceCallback callback_;
  App* app_ = nullptr;
  GtkApp* gtk_app_ = nullptr;
  Handover handover_;                          // this launch's
  HandoverForm form_ = HandoverForm::Current;  // the form the running instance reads
  Place place_;                                // its lock held for the whole run
  Descriptor listener_;
  guint accept_watch_ = 0;
  std::vector<std::unique_ptr<Incoming>> incoming_;
  std::size_t pending_bytes_ = 0;  // read from all of incoming_ together
};

}  // namespace

}  // namespace kelvaro::framework::gtk

namespace kelvaro::framework {

std::unique_ptr<Plugin> single_instance(SecondInstanceCallback on_second_instance) {
  return std::make_unique<gtk::SingleInstance>(std::move(on_second_instance));
}

}  // namespace kelvaro::framework
