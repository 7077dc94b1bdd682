// The transmitter's serial port: open a numbered port exclusively with the
// fixed line setting (8N1, no flow control, DTR on, RTS off, raw bytes) and
// read queued bytes without waiting.
//
// Port numbers are the transmitter interface's "COM<n>" numbers. COM<n> is
// the link named COM<n> in port_folder() when there is one (so any device,
// a USB adapter or a pseudo-terminal, can stand behind any number), otherwise
// the platform's numbered port /dev/ttyS<n-1>. COM0 exists only as a link.
//
// Only terminals are ports: a serial line (a terminal with a UART or USB
// adapter behind it) or a pseudo-terminal of this user that is nobody's
// controlling terminal (a virtual transmitter's). Every line is put back
// as it was found when it is closed, hangs up or the program ends
// (exit, SIGINT, SIGTERM, SIGHUP, SIGQUIT).
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

namespace rcheli {

// The open device's file descriptor, always 3 or above; -1 = failed open.
// read_port also treats 0 as no port.
using PortHandle = std::int32_t;

inline constexpr std::uint32_t kMaxPortNumber = 255;  // COM1 .. COM255 (and a linked COM0)
inline constexpr std::uint32_t kStickBaud = 9600;     // transmitter interface line rate, bit/s

// config_dir()/ports: where COM<n> links live. Empty when there is no home.
std::filesystem::path port_folder();

// The owner record of the link COM<number>, beside it in the port folder:
// ".COM<n>.owner". A virtual transmitter (rcheli-tx) holds an flock on it
// for as long as it runs; its lines are "rcheli-tx PID" and then the link
// targets it vouches for.
std::string owner_record_name(int number);

// The device COM<port> resolves to: the path of the COM<port> link in
// port_folder() when that entry exists (even when it dangles: the link is
// the user's choice, so there is no silent fallback), else /dev/ttyS<port-1>.
// Empty for COM0 without a link (errno ENOENT), for numbers above
// kMaxPortNumber, and when the port folder cannot be looked in (errno says
// why, e.g. EACCES): the link may be there, so no other device is named.
std::string port_device_path(std::uint32_t port);

// Opens COM<port> at `baud` bit/s (110, 300, 600, 1200, 2400, 4800, 9600,
// 19200, 38400, 57600 or 115200) for exclusive reading and writing.
// Returns the handle, or -1 with errno saying why: EINVAL number above 255
// or speed refused (nothing touched), ENOENT no such device, EBUSY in use
// by another program or already open here, EACCES permission denied (of
// the device or the port folder), ENOTTY not a device that can be a port
// (port_refusal says what it is).
// A device that refuses a line setting (a pseudo-terminal has no modem
// lines) is still returned open.
PortHandle open_port(std::uint32_t port, std::uint32_t baud);

// Why the device at `path` cannot be a port, naming what it is (e.g.
// "/dev/null is a character device that is not a terminal"); empty when
// it can be, or when it cannot be looked at.
std::string port_refusal(const std::string& path);

// open_port(port, 9600) for a number as typed; negative numbers are refused.
PortHandle open_stick_port(int port);

// Reads up to `max_count` bytes that are already queued, never waiting.
// Returns 0 for handles 0 and -1 (nothing written, not even the count);
// otherwise stores the number of bytes read (0 when none is queued or the
// status query fails) and returns 1.
int read_port(PortHandle handle, std::uint32_t* count_read, std::uint32_t max_count,
              unsigned char* buffer);

// Waits up to `timeout_ms` (-1 = no limit) for input on a port from
// open_port, costing no processor time while it waits. Returns 1 when bytes
// may be queued, 0 on time-out or signal, -1 while the device is gone.
// Returns 0 at once for handles 0 and -1.
//
// A device that hangs up (adapter unplugged, virtual transmitter ended) is
// closed at once, and the handle's number is held by a placeholder that
// reads nothing; later calls try every 100 ms to open the same COM name
// again with the same speed and put the new device under the same number,
// so the caller's handle stays valid. The name is reopened the way it was
// resolved at first: a port opened through a link is reopened only through
// that link (which may point somewhere new), never through the fallback.
// A pseudo-terminal behind the link is reopened only while a running
// transmitter vouches for it (its owner record is locked and names that
// device): the name of one that has gone soon goes to a terminal window,
// which may not have claimed it yet; a serial line is reopened as it comes.
// Handles that did not come from open_port are never closed; on them a
// hang-up is just waited out.
int wait_port(PortHandle handle, int timeout_ms);

// Closes a port from open_port and forgets it. The simulator never closes
// its port; tests and companion programs do.
void close_port(PortHandle handle);

}  // namespace rcheli
