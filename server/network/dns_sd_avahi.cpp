#include <avahi-client/client.h>
#include <avahi-client/publish.h>
#include <avahi-common/alternative.h>
#include <avahi-common/error.h>
#include <avahi-common/malloc.h>
#include <avahi-common/thread-watch.h>

#include "server/network/dns_sd.h"

namespace vistrelo {
namespace {

/// One entry group on the system's Avahi daemon, reached over D-Bus from Avahi's own thread;
/// every callback runs there, and the destructor stops that thread before anything is freed.
class AvahiAdvertisement final : public Advertisement {
 public:
  AvahiAdvertisement(std::string name, std::string type, std::uint16_t port, const TxtRecord& txt,
                     std::function<void()> waiting)
      : name_(std::move(name)), type_(std::move(type)), port_(port), waiting_(std::move(waiting)) {
    for (auto entry = txt.rbegin(); entry != txt.rend(); ++entry) {  // the list grows at its head
      txt_ = avahi_string_list_add_pair(txt_, entry->first.c_str(), entry->second.c_str());
    }
    poll_ = avahi_threaded_poll_new();
    if (!poll_) return;
    connect();
    avahi_threaded_poll_start(poll_);
  }

  ~AvahiAdvertisement() override {
    if (poll_) avahi_threaded_poll_stop(poll_);
    if (client_) avahi_client_free(client_);  // frees the entry group with it
    if (poll_) avahi_threaded_poll_free(poll_);
    avahi_string_list_free(txt_);
  }

 private:
  // NO_FAIL waits for a daemon that is not running yet instead of giving up.
  void connect() {
    int error = 0;
    client_ = avahi_client_new(avahi_threaded_poll_get(poll_), AVAHI_CLIENT_NO_FAIL, clientChanged,
                               this, &error);
    if (!client_) wait();
  }

  // Told once per spell without a daemon, however often the client reconnects meanwhile.
  void wait() {
    if (waitingSaid_) return;
    waitingSaid_ = true;
    if (waiting_) waiting_();
  }

  static void clientChanged(AvahiClient* client, AvahiClientState state, void* self) {
    static_cast<AvahiAdvertisement*>(self)->clientChanged(client, state);
  }

  void clientChanged(AvahiClient* client, AvahiClientState state) {
    switch (state) {
      case AVAHI_CLIENT_S_RUNNING:
        waitingSaid_ = false;
        publish(client);
        break;
      case AVAHI_CLIENT_S_COLLISION:
      case AVAHI_CLIENT_S_REGISTERING:
        // The host name is being (re)registered; the group is published again once running.
        if (group_) avahi_entry_group_reset(group_);
        break;
      case AVAHI_CLIENT_FAILURE:
        // A daemon that went away (restarted, say) is waited for again.
        if (avahi_client_errno(client) == AVAHI_ERR_DISCONNECTED) {
          avahi_client_free(client);
          client_ = nullptr;
          group_ = nullptr;
          connect();
        }
        break;
      case AVAHI_CLIENT_CONNECTING:
        wait();
        break;
    }
  }

  static void groupChanged(AvahiEntryGroup* group, AvahiEntryGroupState state, void* self) {
    if (state == AVAHI_ENTRY_GROUP_COLLISION) {
      static_cast<AvahiAdvertisement*>(self)->rename(group);
    }
  }

  void publish(AvahiClient* client) {
    if (!group_) group_ = avahi_entry_group_new(client, groupChanged, this);
    if (!group_ || !avahi_entry_group_is_empty(group_)) return;
    if (name_.empty()) {
      const char* host = avahi_client_get_host_name(client);
      if (!host) return;
      name_ = host;
    }
    const int added = avahi_entry_group_add_service_strlst(
        group_, AVAHI_IF_UNSPEC, AVAHI_PROTO_UNSPEC, AvahiPublishFlags(0), name_.c_str(),
        type_.c_str(), nullptr, nullptr, port_, txt_);
    if (added == AVAHI_ERR_COLLISION) return rename(group_);
    if (added == AVAHI_OK) avahi_entry_group_commit(group_);
  }

  // Another service on the network has the name: take the next one ("Name #2", ...).
  void rename(AvahiEntryGroup* group) {
    char* other = avahi_alternative_service_name(name_.c_str());
    if (!other) return;
    name_ = other;
    avahi_free(other);
    avahi_entry_group_reset(group);
    publish(avahi_entry_group_get_client(group));
  }

  std::string name_;
  const std::string type_;
  const std::uint16_t port_;
  const std::function<void()> waiting_;
  bool waitingSaid_ = false;
  AvahiStringList* txt_ = nullptr;
  AvahiThreadedPoll* poll_ = nullptr;
  AvahiClient* client_ = nullptr;
  AvahiEntryGroup* group_ = nullptr;
};

}  // namespace

std::unique_ptr<Advertisement> advertise(std::string name, std::string type, std::uint16_t port,
                                         const TxtRecord& txt, std::function<void()> waiting) {
  return std::make_unique<AvahiAdvertisement>(std::move(name), std::move(type), port, txt, std::move(waiting));
}

}  // namespace vistrelo
