#include "server/network/serial_queue.h"

#include <pthread.h>

namespace vistrelo {

SerialQueue::SerialQueue(const char* name)
    : work_(asio::make_work_guard(context_)), thread_([this, name] {
        pthread_setname_np(pthread_self(), name);
        context_.run();
      }) {}

SerialQueue::~SerialQueue() {
  work_.reset();
  context_.stop();
  thread_.join();
}

}  // namespace vistrelo
