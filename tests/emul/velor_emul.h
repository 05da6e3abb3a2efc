/* Control interface of the USB emulation library (libvelor_usb_emul.so).
 *
 * The library stands in, inside a test process only, for two things the program reaches through
 * real libraries: FTDI chips at the libusb boundary (under libftdi1) and hidraw nodes at the
 * udev and system-call boundary (under hidapi's hidraw backend). It is loaded with LD_PRELOAD;
 * tests find these functions with dlsym(RTLD_DEFAULT, ...) so a test binary run without the
 * library fails clearly instead of touching real devices.
 *
 * Every function is thread-safe. Indices are those returned by the *_add functions.
 */
#ifndef VELOR_EMUL_H
#define VELOR_EMUL_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* ---------------------------------------------------------------- FTDI chips (FT232R) */

/* Serial line format as the chip decoded it from its control requests. */
struct velor_ftdi_line {
    uint32_t baud;  /* bits per second from the divisor (0: never set) */
    int bits;       /* 7 or 8 */
    int parity;     /* 0 none, 1 odd, 2 even, 3 mark, 4 space */
    int stop;       /* 0: 1 stop bit, 1: 1.5, 2: 2 */
    int break_on;
};

struct velor_ftdi_state {
    struct velor_ftdi_line line;
    uint16_t baud_value, baud_index;   /* the raw divisor request */
    int flow;                          /* wIndex high byte of the flow request: 0 none, 1 RTS/CTS, 2 DTR/DSR, 4 XON/XOFF; -1 never set */
    int xon, xoff;
    int latency_ms;                    /* latency timer (16 after power-up) */
    int event_char, event_enabled;     /* -1: never set */
    int error_char, error_enabled;
    int dtr, rts;                      /* -1: never set */
    int resets, purges_rx, purges_tx;  /* SIO reset, purge of host-to-line, of line-to-host */
    int claimed;                       /* interface 0 claimed by a handle */
    int kernel_driver_bound;           /* the system's serial driver holds the interface */
    int open_handles;                  /* libusb handles open on the chip right now */
    uint64_t bytes_to_line, bytes_from_line, bytes_to_host;
    uint64_t overruns, framing_errors, parity_errors;
};

/* Called with the bytes that left the chip on its serial line, as a receiver at the far end's
 * format reads them (garbled when the formats differ). Runs on the thread that wrote them, with
 * no lock of the library held. */
typedef void (*velor_ftdi_sink)(void *context, int chip, const unsigned char *bytes, size_t count);

/* Adds a chip (plugged); serial NULL or "" gives a chip without a serial number string. */
int velor_ftdi_emul_add(const char *description, const char *serial);
/* Removes every chip and forgets every setting (handles still open fail as after an unplug). */
void velor_ftdi_emul_reset(void);
int velor_ftdi_emul_count(void);
void velor_ftdi_emul_set_plugged(int chip, int plugged);
/* 0: libusb_open is refused as for a user without access to the device node. */
void velor_ftdi_emul_set_access(int chip, int allowed);
/* 0: the system's serial driver cannot be detached (it is built in). */
void velor_ftdi_emul_set_detachable(int chip, int detachable);
/* 1: the chip keeps its 16 ms latency timer and refuses to set it, as the oldest chips do. */
void velor_ftdi_emul_set_latency_fixed(int chip, int fixed);
/* ms > 0: a thread waiting in a bulk-in transfer for the chip's next packet wakes that much late,
 * as a process the system does not run on time. The bus goes on meanwhile: the transfer gets the
 * packets, and ends, as it would have on time. */
void velor_ftdi_emul_set_late_reader(int chip, int ms);
void velor_ftdi_emul_set_sink(int chip, velor_ftdi_sink sink, void *context);
/* The far end's own line format; baud 0 (the default) follows the chip, so bytes pass intact. */
void velor_ftdi_emul_set_far_line(int chip, const struct velor_ftdi_line *line);
/* The far end puts bytes on the line towards the chip; they arrive at the line's speed. */
void velor_ftdi_emul_line_in(int chip, const unsigned char *bytes, size_t count);
int velor_ftdi_emul_state(int chip, struct velor_ftdi_state *out);
/* The decoded control requests since the chip was added, one per line ("SET_BAUD 9600"),
 * NUL-terminated; returns the length of the whole text (which may exceed capacity). */
size_t velor_ftdi_emul_control_log(int chip, char *buffer, size_t capacity);
void velor_ftdi_emul_clear_control_log(int chip);
/* libusb contexts, devices, handles and configuration descriptors alive: 0 once everything
 * given out has been released. */
int velor_ftdi_emul_live_objects(void);

/* ---------------------------------------------------------------- hidraw nodes */

/* Called with each output report written to a node (report ID first, as written); returns the
 * length of the input report to queue for every reader (report ID first only when the device
 * numbers its reports), 0 for none. Runs on the writing thread, no lock held. */
typedef size_t (*velor_hidraw_device)(void *context, int node, const unsigned char *report, size_t length,
                                      unsigned char *answer, size_t capacity);

/* Adds a plugged USB HID interface with this identity and report descriptor; its node path
 * is given by velor_hidraw_emul_path. */
int velor_hidraw_emul_add(uint16_t vendor, uint16_t product, uint16_t release, const unsigned char *descriptor,
                          size_t length, const char *product_name);
void velor_hidraw_emul_reset(void);
const char *velor_hidraw_emul_path(int node);
void velor_hidraw_emul_set_device(int node, velor_hidraw_device device, void *context);
/* Unplugging wakes every reader blocked on the node (poll gives POLLERR|POLLHUP, read EIO). */
void velor_hidraw_emul_set_plugged(int node, int plugged);
/* 0: open() of the node fails with EACCES. */
void velor_hidraw_emul_set_access(int node, int allowed);
/* The device sends an input report of its own to every reader. */
int velor_hidraw_emul_input(int node, const unsigned char *report, size_t length);
/* Descriptors open on the node right now, and output reports written to it so far. */
int velor_hidraw_emul_open_count(int node);
int velor_hidraw_emul_write_count(int node);

#ifdef __cplusplus
}
#endif

#endif
