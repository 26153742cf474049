/* Preloaded into the game by window_fault.sh. The GL driver's request for a new context ends
 * in a segmentation fault, as a driver that meets a lost X server does, and the fault comes
 * while the allocator's lock is held, as one in the allocator itself or in a driver holding
 * it would: the allocator is wrapped here in a lock of its own, taken before the fault.
 * With WINDOW_FAULT_SERVER_PID set, the X server of that process is killed first, and the
 * fault waits until the program's connection to it has been closed. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <stddef.h>
#include <stdint.h>
#include <stdlib.h>
#include <sys/types.h>

extern void* __libc_malloc(size_t size);
extern void* __libc_calloc(size_t count, size_t size);
extern void* __libc_realloc(void* block, size_t size);
extern void __libc_free(void* block);

static pthread_mutex_t s_allocator = PTHREAD_MUTEX_INITIALIZER;

void* malloc(size_t size)
{
    pthread_mutex_lock(&s_allocator);
    void* block = __libc_malloc(size);
    pthread_mutex_unlock(&s_allocator);
    return block;
}

void* calloc(size_t count, size_t size)
{
    pthread_mutex_lock(&s_allocator);
    void* block = __libc_calloc(count, size);
    pthread_mutex_unlock(&s_allocator);
    return block;
}

void* realloc(void* block, size_t size)
{
    pthread_mutex_lock(&s_allocator);
    void* moved = __libc_realloc(block, size);
    pthread_mutex_unlock(&s_allocator);
    return moved;
}

void free(void* block)
{
    pthread_mutex_lock(&s_allocator);
    __libc_free(block);
    pthread_mutex_unlock(&s_allocator);
}

/* Kills the X server named by WINDOW_FAULT_SERVER_PID, if any, and waits until the server's
 * end of the connection is closed. */
static void lose_server(void* connection)
{
    const char* pid = getenv("WINDOW_FAULT_SERVER_PID");
    if (!pid || !*pid)
        return;
    typedef int (*get_fd_function)(void*);
    const get_fd_function get_fd = (get_fd_function)dlsym(RTLD_DEFAULT, "xcb_get_file_descriptor");
    kill((pid_t)atoi(pid), SIGKILL);
    if (!get_fd)
        return;
    struct pollfd entry = {get_fd(connection), POLLRDHUP, 0};
    while (poll(&entry, 1, -1) < 0 || (entry.revents & (POLLRDHUP | POLLHUP | POLLERR)) == 0)
    {
    }
}

/* The faulting frame the crash report must show. */
__attribute__((noinline)) void window_fault_preload_fault(void)
{
    pthread_mutex_lock(&s_allocator);
    *(volatile int*)(uintptr_t)16 = 1;
    pthread_mutex_unlock(&s_allocator);
}

/* Mesa's GLX asks the X server for every new context through this request. */
struct cookie
{
    unsigned int sequence;
};
struct cookie xcb_glx_create_context_attribs_arb_checked(void* connection, uint32_t context, uint32_t fbconfig,
                                                         uint32_t screen, uint32_t share_list, uint8_t is_direct,
                                                         uint32_t num_attribs, const uint32_t* attribs)
{
    (void)context, (void)fbconfig, (void)screen, (void)share_list, (void)is_direct, (void)num_attribs, (void)attribs;
    lose_server(connection);
    window_fault_preload_fault();
    struct cookie none = {0};
    return none;
}
