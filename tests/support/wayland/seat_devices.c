// A virtual pointer and a virtual keyboard for a headless compositor's seat, driven by a test.
//
// A headless sway started without input devices has a seat with no pointer and no keyboard. This
// program gives it both, for as long as it runs: the pointer (zwlr_virtual_pointer_v1) is routed
// like a real mouse, so a client with a locked pointer gets relative motion; the keyboard
// (zwp_virtual_keyboard_v1) carries a full "us" keymap, which every client that binds the keyboard
// then receives (a keyboard without one makes SDL 2.26's Wayland backend fail).
//
// Commands are read from the FIFO named by the first argument, one a line:
//   m DX DY        relative motion
//   a X Y W H      absolute motion to X, Y of a W x H layout
//   b BUTTON 1|0   a button (272 left, 273 right) pressed or released
//   k KEY 1|0      a key (evdev code: 125 left logo, 32 d) pressed or released
//   M MASK         the depressed modifiers (64 is the logo key's in the us keymap)
//   q              the end
#define _GNU_SOURCE
#include "virtual-keyboard-unstable-v1-client-protocol.h"
#include "wlr-virtual-pointer-unstable-v1-client-protocol.h"

#include <fcntl.h>
#include <poll.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>
#include <wayland-client.h>
#include <xkbcommon/xkbcommon.h>

static struct wl_seat* seat;
static struct zwlr_virtual_pointer_manager_v1* pointers;
static struct zwp_virtual_keyboard_manager_v1* keyboards;

static void Global(void* data, struct wl_registry* registry, uint32_t name, const char* interface, uint32_t version)
{
    (void)data;
    (void)version;
    if (strcmp(interface, wl_seat_interface.name) == 0)
        seat = wl_registry_bind(registry, name, &wl_seat_interface, 1);
    else if (strcmp(interface, zwlr_virtual_pointer_manager_v1_interface.name) == 0)
        pointers = wl_registry_bind(registry, name, &zwlr_virtual_pointer_manager_v1_interface, 1);
    else if (strcmp(interface, zwp_virtual_keyboard_manager_v1_interface.name) == 0)
        keyboards = wl_registry_bind(registry, name, &zwp_virtual_keyboard_manager_v1_interface, 1);
}

static void GlobalRemoved(void* data, struct wl_registry* registry, uint32_t name)
{
    (void)data;
    (void)registry;
    (void)name;
}

static const struct wl_registry_listener kRegistryListener = {Global, GlobalRemoved};

static uint32_t Milliseconds(void)
{
    struct timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return (uint32_t)(ts.tv_sec * 1000 + ts.tv_nsec / 1000000);
}

// The keyboard with the default (us) keymap, or null when the compositor has no virtual keyboards.
static struct zwp_virtual_keyboard_v1* MakeKeyboard(void)
{
    if (keyboards == NULL)
        return NULL;
    struct xkb_context* context = xkb_context_new(0);
    struct xkb_rule_names names = {0};
    struct xkb_keymap* keymap = xkb_keymap_new_from_names(context, &names, 0);
    char* text = keymap != NULL ? xkb_keymap_get_as_string(keymap, XKB_KEYMAP_FORMAT_TEXT_V1) : NULL;
    if (text == NULL)
        return NULL;
    const size_t length = strlen(text) + 1;
    const int fd = memfd_create("keymap", MFD_CLOEXEC);
    if (fd < 0 || write(fd, text, length) != (ssize_t)length)
        return NULL;
    struct zwp_virtual_keyboard_v1* keyboard = zwp_virtual_keyboard_manager_v1_create_virtual_keyboard(keyboards, seat);
    zwp_virtual_keyboard_v1_keymap(keyboard, XKB_KEYMAP_FORMAT_TEXT_V1, fd, (uint32_t)length);
    free(text);
    xkb_keymap_unref(keymap);
    xkb_context_unref(context);
    return keyboard;
}

// Carries out one command; false at the end.
static int Carry(struct wl_display* display, struct zwlr_virtual_pointer_v1* pointer,
                 struct zwp_virtual_keyboard_v1* keyboard, const char* line)
{
    if (line[0] == 'q')
        return 0;
    double dx = 0, dy = 0;
    unsigned x = 0, y = 0, w = 0, h = 0, code = 0, state = 0;
    if (sscanf(line, "m %lf %lf", &dx, &dy) == 2) {
        zwlr_virtual_pointer_v1_motion(pointer, Milliseconds(), wl_fixed_from_double(dx), wl_fixed_from_double(dy));
        zwlr_virtual_pointer_v1_frame(pointer);
    } else if (sscanf(line, "a %u %u %u %u", &x, &y, &w, &h) == 4) {
        zwlr_virtual_pointer_v1_motion_absolute(pointer, Milliseconds(), x, y, w, h);
        zwlr_virtual_pointer_v1_frame(pointer);
    } else if (sscanf(line, "b %u %u", &code, &state) == 2) {
        zwlr_virtual_pointer_v1_button(pointer, Milliseconds(), code, state);
        zwlr_virtual_pointer_v1_frame(pointer);
    } else if (keyboard != NULL && sscanf(line, "k %u %u", &code, &state) == 2) {
        zwp_virtual_keyboard_v1_key(keyboard, Milliseconds(), code, state);
    } else if (keyboard != NULL && sscanf(line, "M %u", &code) == 1) {
        zwp_virtual_keyboard_v1_modifiers(keyboard, code, 0, 0, 0);
    } else {
        return 1;
    }
    wl_display_roundtrip(display);
    return 1;
}

int main(int argc, char** argv)
{
    if (argc < 2) {
        fprintf(stderr, "usage: %s FIFO\n", argv[0]);
        return 2;
    }
    struct wl_display* display = wl_display_connect(NULL);
    if (display == NULL) {
        fprintf(stderr, "no Wayland display\n");
        return 1;
    }
    struct wl_registry* registry = wl_display_get_registry(display);
    wl_registry_add_listener(registry, &kRegistryListener, NULL);
    wl_display_roundtrip(display);
    if (seat == NULL || pointers == NULL) {
        fprintf(stderr, "the compositor has no seat or no virtual pointers\n");
        return 1;
    }
    struct zwlr_virtual_pointer_v1* pointer = zwlr_virtual_pointer_manager_v1_create_virtual_pointer(pointers, seat);
    struct zwp_virtual_keyboard_v1* keyboard = MakeKeyboard();
    wl_display_roundtrip(display);
    unlink(argv[1]);
    if (mkfifo(argv[1], 0600) != 0)
        return 1;
    // Opened for writing too, so the FIFO never reads as ended between two writers.
    const int fd = open(argv[1], O_RDWR | O_CLOEXEC);
    if (fd < 0)
        return 1;
    // Lines are taken from a buffer of our own: every complete line read is carried out at once,
    // however many came in one read.
    char pending[4096];
    size_t filled = 0;
    int running = 1;
    while (running) {
        struct pollfd fds[2] = {{fd, POLLIN, 0}, {wl_display_get_fd(display), POLLIN, 0}};
        wl_display_flush(display);
        if (poll(fds, 2, -1) < 0 || (fds[1].revents & (POLLERR | POLLHUP)) != 0)
            break;
        if ((fds[1].revents & POLLIN) != 0 && wl_display_dispatch(display) < 0)
            break;
        if ((fds[0].revents & POLLIN) == 0)
            continue;
        const ssize_t n = read(fd, pending + filled, sizeof pending - 1 - filled);
        if (n <= 0)
            break;
        filled += (size_t)n;
        pending[filled] = '\0';
        char* line = pending;
        for (char* end; running && (end = strchr(line, '\n')) != NULL; line = end + 1) {
            *end = '\0';
            running = Carry(display, pointer, keyboard, line);
        }
        filled -= (size_t)(line - pending);
        memmove(pending, line, filled);
        if (filled == sizeof pending - 1)
            filled = 0; // a line longer than any command: dropped
    }
    zwlr_virtual_pointer_v1_destroy(pointer);
    wl_display_roundtrip(display);
    wl_display_disconnect(display);
    return 0;
}
