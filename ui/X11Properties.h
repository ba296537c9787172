#pragma once

#include <xcb/xcb.h>

#include <cstdint>
#include <optional>
#include <vector>

namespace tonehark {

// The program's connection to the X server; nullptr under any other window
// system.
xcb_connection_t* X11Connection();

// The atom of the given name, made when the server has none yet;
// XCB_ATOM_NONE when the server does not answer.
xcb_atom_t X11Atom(xcb_connection_t* connection, const char* name);

// A window's property as the window manager reads it: its first 4096 values,
// read as 32-bit values, for a property of the given type
// (XCB_GET_PROPERTY_TYPE_ANY: of any type). Nothing when the window has no
// such property or it has another type; no values when it holds values of
// another width.
std::optional<std::vector<std::uint32_t>> X11PropertyValues(xcb_connection_t* connection, xcb_window_t window,
                                                            xcb_atom_t property, xcb_atom_t type);

}  // namespace tonehark
