#pragma once

#include <memory>

#include "phonelink/PhoneSystem.h"

namespace snapwick {

// On Windows the phone maker's driver records the phones in the registry and serves their device paths.
std::unique_ptr<PhoneSystem> MakeWin32PhoneSystem();

}  // namespace snapwick
