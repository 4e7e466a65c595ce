/* The network messaging library: one plain function interface over caller-owned control
 * blocks, for reaching a protocol driver by its open name. */
#ifndef WNODRIX2_H
#define WNODRIX2_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#if defined(__GNUC__)
#define NET_API __attribute__((visibility("default")))
#else
#define NET_API
#endif

/* The caller's control block: 98 bytes, byte-packed, little-endian on the machines we run on.
 * Fields that once held addresses (rcvBuffer, sndBuffer, thread, overlapped) hold 32-bit
 * tokens of the library here; no address ever leaves the process. */
#pragma pack(push, 1)
typedef struct NET_CTL_BLOCK {
    uint16_t reserved0;
    uint8_t flags; /* 0: kernel driver; 0x10 + index: driver process */
    uint8_t reserved3;
    int16_t socket;
    uint16_t mode;  /* 0, 1 wait inline; 2 window message or polling; 4 thread message */
    int16_t status; /* 0 success, -1 failure (see error), -2 pending */
    uint16_t error; /* NET_ERROR */
    uint32_t reserved12;
    uint16_t rcvLength;
    uint16_t sndLength;
    uint32_t rcvBuffer;
    uint32_t reserved24;
    uint32_t sndBuffer;
    uint32_t reserved32;
    uint32_t timeout; /* ms; 0xFFFFFFFF infinite */
    uint32_t reserved40;
    uint16_t flushType;
    uint16_t attachOption;
    uint32_t pendingRef;
    uint32_t target;
    uint32_t message;
    uint16_t wParam;
    uint32_t lParam;
    uint32_t clientPid;
    int32_t handle;
    uint32_t thread;
    uint8_t overlapped[20]; /* four words of the transport, then at offset 94 its event */
} NET_CTL_BLOCK;
#pragma pack(pop)

#define NET_CTL_BLOCK_SIZE    98
#define NET_IOCTL_BLOCK_SIZE  2150
#define NET_DATA_MAX          2048
#define NET_LOCAL_INFO_SIZE   40
#define NET_SPY_COUNTERS_SIZE 44

/* NET_ERROR */
enum {
    NET_E_OPEN = 1,
    NET_E_DEVICE = 2,
    NET_E_NOTATTACHED = 3,
    NET_E_BADSOCKET = 4,
    NET_E_NOSOCKET = 5,
    NET_E_ATTACHED = 6,
    NET_E_OPTION = 8,
    NET_E_LENGTH = 9,
    NET_E_STOPPED = 10,
    NET_E_NOMEMORY = 11,
    NET_E_MODE = 12,
    NET_E_CANCELLED = 13,
    NET_E_QUERYMODE = 14,
    NET_E_ARGUMENT = 16,
    NET_E_NOCONNECTION = 17,
    NET_E_WAIT = 18,
    NET_E_NOACK = 20,
    NET_E_UNSUPPORTED = 25,
    NET_E_DROPPED = 26
};

/* Device control codes: 0x80002001 + 4 * n */
#define NET_IOCTL_CODE(n)     (0x80002001u + 4u * (uint32_t)(n))
#define NET_IOCTL_VERSIONINFO NET_IOCTL_CODE(0)
#define NET_IOCTL_ATTACH      NET_IOCTL_CODE(1)
#define NET_IOCTL_DETACH      NET_IOCTL_CODE(2)
#define NET_IOCTL_LOCALINFO   NET_IOCTL_CODE(3)
#define NET_IOCTL_FLUSH       NET_IOCTL_CODE(4)
#define NET_IOCTL_SEND        NET_IOCTL_CODE(5)
#define NET_IOCTL_RECEIVE     NET_IOCTL_CODE(6)
#define NET_IOCTL_SENDRCV     NET_IOCTL_CODE(7)
#define NET_IOCTL_QUERY       NET_IOCTL_CODE(8)
#define NET_IOCTL_RESET       NET_IOCTL_CODE(9)
#define NET_IOCTL_SPY         NET_IOCTL_CODE(10)
#define NET_IOCTL_CANCEL      NET_IOCTL_CODE(11)
#define NET_IOCTL_LINKTIMEOUT NET_IOCTL_CODE(64)
#define NET_IOCTL_PARAMS      NET_IOCTL_CODE(101)

NET_API int16_t net_SetCallback(uint32_t value1, uint32_t value2, NET_CTL_BLOCK* ctl);
NET_API int16_t net_SetMessage(uint32_t window, uint32_t message, uint16_t wParam, uint32_t lParam, NET_CTL_BLOCK* ctl);
NET_API int16_t net_SetThreadMessage(uint32_t thread, uint32_t message, uint16_t wParam, uint32_t lParam,
                                     NET_CTL_BLOCK* ctl);
NET_API int32_t net_open(char* name, NET_CTL_BLOCK* ctl);
NET_API int16_t net_close(int32_t handle, NET_CTL_BLOCK* ctl);
NET_API int16_t net_attach(int16_t socket, int16_t option, NET_CTL_BLOCK* ctl);
NET_API int16_t net_detach(int16_t socket, NET_CTL_BLOCK* ctl);
NET_API int16_t net_flush(int16_t socket, int16_t type, NET_CTL_BLOCK* ctl);
NET_API int16_t net_localinfo(void* info, NET_CTL_BLOCK* ctl);
NET_API int16_t net_send(int16_t socket, const void* buffer, int16_t length, int16_t timeout, NET_CTL_BLOCK* ctl);
NET_API int16_t net_receive(int16_t socket, void* buffer, int16_t capacity, int16_t timeout, NET_CTL_BLOCK* ctl);
NET_API int16_t net_sendrcv(int16_t socket, const void* send, int16_t sendLength, void* receive, int16_t capacity,
                            int16_t timeout, NET_CTL_BLOCK* ctl);
NET_API int16_t net_query(NET_CTL_BLOCK* ctl, int16_t wait);
/* net_query with wait -1 for at most `milliseconds`: the caller sleeps until the request
 * completes (its status) or the time runs out (-2, still pending). Modes 2 and 4 only, as
 * net_query. */
NET_API int16_t net_QueryWait(NET_CTL_BLOCK* ctl, int32_t milliseconds);
NET_API int16_t net_reset(void* parameters, NET_CTL_BLOCK* ctl);
NET_API int16_t net_ioctl(uint16_t function, void* buffer, int16_t length, NET_CTL_BLOCK* ctl);
NET_API int16_t net_spy(void* buffer, NET_CTL_BLOCK* ctl);

/* Completion notices of modes 2 and 4 (a window or a thread message) go through this hook,
 * which the windowing layer installs; without one nothing is posted and callers poll with
 * net_query. The hook runs on a completion thread of the library. */
typedef void (*NET_NOTIFY_HOOK)(uint16_t mode, uint32_t target, uint32_t message, uint16_t wParam, uint32_t lParam);
NET_API void net_SetNotifyHook(NET_NOTIFY_HOOK hook);

#ifdef __cplusplus
}
#endif

#endif
