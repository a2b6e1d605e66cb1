#include "core/connectivity_source.h"

namespace kova {
namespace {
thread_local JobConnectivity* t_current = nullptr;
}  // namespace

void ConnectivitySource::note_call_online(bool online) {
  if (t_current != nullptr) t_current->_observed = online;
}

JobConnectivity::JobConnectivity() : _outer(t_current) { t_current = this; }

JobConnectivity::~JobConnectivity() { t_current = _outer; }

}  // namespace kova
