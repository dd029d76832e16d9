#pragma once
// Asking the terminal itself whether it draws sixel images, for terminals whose
// name does not say (xterm started as a VT340, for one): the Primary Device
// Attributes reply "ESC [ ? 62 ; 4 ; ... c" lists 4 when it does.
#include <cstddef>
#include <cstdint>
#include <string_view>

// True when `reply` is a Primary Device Attributes reply listing attribute 4.
bool attributes_offer_sixel(std::string_view reply);

// Sends the question on `out_fd` and reads the reply from `in_fd` (a terminal
// with echo and line editing off), waiting at most `patience_ms`. Asks nothing
// when keys are already waiting, so none of them is taken for the reply. A key
// typed while the reply is on its way (an Esc, a cursor key's sequence, anything
// but the reply) is kept, in order, for take_keys_typed_while_asking. A reply
// that comes too late reaches the key decoder, which swallows it as an escape
// sequence it does not know.
bool terminal_answers_sixel(int in_fd, int out_fd, int patience_ms);

// The bytes of the keys typed while the terminal was asked and not yet taken,
// oldest first, at most `room` into `out`; how many. The console reads them
// before anything new on standard input.
size_t take_keys_typed_while_asking(uint8_t* out, size_t room);
