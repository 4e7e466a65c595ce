// Status codes of the kernel services, with the platform's numeric values: a request's
// completion status, the result of a wait, the outcome of a start or a parameter query.
#pragma once

#include <cstdint>

namespace kern {

using NTSTATUS = int32_t;

inline constexpr NTSTATUS STATUS_SUCCESS = 0;
inline constexpr NTSTATUS STATUS_WAIT_0 = 0;  // waitAny: STATUS_WAIT_0 + index
inline constexpr NTSTATUS STATUS_TIMEOUT = 0x00000102;
inline constexpr NTSTATUS STATUS_PENDING = 0x00000103;
inline constexpr NTSTATUS STATUS_UNSUCCESSFUL = int32_t(0xC0000001);
inline constexpr NTSTATUS STATUS_INVALID_PARAMETER = int32_t(0xC000000D);
inline constexpr NTSTATUS STATUS_INVALID_DEVICE_REQUEST = int32_t(0xC0000010);
inline constexpr NTSTATUS STATUS_OBJECT_NAME_NOT_FOUND = int32_t(0xC0000034);
inline constexpr NTSTATUS STATUS_SEMAPHORE_LIMIT_EXCEEDED = int32_t(0xC0000047);
inline constexpr NTSTATUS STATUS_INSUFFICIENT_RESOURCES = int32_t(0xC000009A);
inline constexpr NTSTATUS STATUS_INVALID_USER_BUFFER = int32_t(0xC00000E8);
inline constexpr NTSTATUS STATUS_CANCELLED = int32_t(0xC0000120);
inline constexpr NTSTATUS STATUS_INVALID_BUFFER_SIZE = int32_t(0xC0000206);

inline constexpr bool NT_SUCCESS(NTSTATUS s) { return s >= 0; }

}  // namespace kern
