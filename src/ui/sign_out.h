#pragma once
// A screen closed because its operator signed out carries this property (true); start-up
// then closes that operator's stores and shows the sign-in dialog again instead of quitting.
namespace kova {

inline constexpr const char* SIGNED_OUT_PROPERTY = "kovaSignedOut";

}  // namespace kova
