// The emulated PC's video memory and I/O ports: the VGA DAC and the keyboard
// controller. The graphics unit writes the palette through the DAC ports,
// the scenes read Esc from port 60h, the live host queues key events and the
// virtual host sets the key of each retrace step.
//
// Register reference (as the demo drives them):
//   3C8h  DAC write index (out). Resets the component counter to red.
//   3C7h  DAC read index (out). Resets the read component counter to red.
//   3C9h  DAC data. Three accesses per entry, red, green, blue; after blue the
//         index moves to the next entry (wrapping 255 -> 0). Writes keep the
//         low 6 bits. Reads and writes have separate index/counter pairs.
//   60h   Keyboard controller data (in): the last scan code, bit 7 set on
//         release. Esc is 01h pressed, 81h released; 0 before any key.
#include <deque>

#include "platform/machine.h"
#include "platform/pc.h"

PcState Pc;
uint8_t* const VideoMemory = Pc.video;

// ---- Ports ---------------------------------------------------------------------

// Keys not yet read wait here as they did in the BIOS's type-ahead buffer:
// at most 15 presses (a press past them is lost, with its release), each
// release behind its press.
static std::deque<uint8_t>& KeyboardPending() {  // made on first use: nothing allocates before main()
  static std::deque<uint8_t> pending;
  return pending;
}
static int PressesPending = 0;
static bool PressLost[128];
constexpr int kTypeAheadKeys = 15;

void KeyboardQueue(uint8_t scan_code) {
  uint8_t key = scan_code & 0x7F;
  if (scan_code & 0x80) {
    if (PressLost[key]) {
      PressLost[key] = false;
      return;
    }
  } else if (PressesPending >= kTypeAheadKeys) {
    PressLost[key] = true;
    return;
  } else {
    ++PressesPending;
  }
  KeyboardPending().push_back(scan_code);
}

uint8_t PortKeyboardLast() { return Pc.scan_code.load(); }

void KeyboardSet(uint8_t scan_code) { Pc.scan_code.store(scan_code); }

void PortOut(uint16_t port, uint8_t value) {
  switch (port) {
    case kPortDacWriteIndex:
      Pc.dac_write_index = value;
      Pc.dac_write_component = 0;
      break;
    case kPortDacReadIndex:
      Pc.dac_read_index = value;
      Pc.dac_read_component = 0;
      break;
    case kPortDacData:
      Pc.dac[Pc.dac_write_index * 3 + Pc.dac_write_component] = value & 63;
      if (++Pc.dac_write_component == 3) {
        Pc.dac_write_component = 0;
        ++Pc.dac_write_index;
      }
      break;
    default:
      break;
  }
}

uint8_t PortIn(uint16_t port) {
  switch (port) {
    case kPortDacData: {
      uint8_t v = Pc.dac[Pc.dac_read_index * 3 + Pc.dac_read_component];
      if (++Pc.dac_read_component == 3) {
        Pc.dac_read_component = 0;
        ++Pc.dac_read_index;
      }
      return v;
    }
    case kPortDacWriteIndex:
      return Pc.dac_write_index;
    case kPortKeyboard:
      if (!KeyboardPending().empty()) {
        Pc.scan_code.store(KeyboardPending().front());
        if (!(KeyboardPending().front() & 0x80)) --PressesPending;
        KeyboardPending().pop_front();
      }
      return Pc.scan_code.load();
    default:
      return 0xFF;
  }
}

