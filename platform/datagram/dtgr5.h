/* The datagram library: a request is the client address header that the protocol driver
 * parses, followed by the request bytes; a reply is the header the driver writes, followed by
 * the reply bytes. Every function returns a negative value on failure.
 *
 * Address texts (form 1): "network.station.gate", or "network.station.5.a.b" for gate 5,
 * whose extension bytes a and b become bytes 4 and 5 of the link address. Decimal numbers of at
 * most three digits; network 0-127, station 0-63, 254 or 255, gate 0-255 but 8 and 9 (those
 * gates call for an extension list this library does not write). The written form has no
 * leading zeros. */
#ifndef DTGR5_H
#define DTGR5_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define DTGR5_ADR_MARK     147  /* the caller sets the descriptor's first word to this */
#define DTGR5_FORM_TEXT    1    /* the only address form: the dotted text */
#define DTGR5_DATA_MAX     1034 /* request or reply bytes in one datagram */
#define DTGR5_HEADER_MAX   26   /* an address header ends before byte 26 */
#define DTGR5_DATAGRAM_MAX (DTGR5_HEADER_MAX + DTGR5_DATA_MAX)
#define DTGR5_TEXT_SIZE    20 /* room for the longest written address and its NUL */

/* Results */
#define DTGR5_E_ARGUMENT   -1 /* null pointer, unknown form, non-null reserved argument */
#define DTGR5_E_DESCRIPTOR -2 /* first word not 147, or never given default addressing */
#define DTGR5_E_ADDRESS    -3 /* address text or local station refused */
#define DTGR5_E_LENGTH     -4 /* data longer than DTGR5_DATA_MAX, or the out buffer too small */
#define DTGR5_E_FORMAT     -5 /* received datagram short or its header malformed */

typedef struct DTGR5_STATION {
    uint8_t network;
    uint8_t station;
    uint8_t gate;
    uint8_t hasExtension; /* gate 5 only */
    uint8_t extension[2];
} DTGR5_STATION;

/* Owned by the caller, a fresh one for each datagram: set `mark`, then dtgr5_init_def_adr. */
typedef struct DTGR5_ADR {
    uint16_t mark;
    uint16_t ready; /* written by dtgr5_init_def_adr */
    uint8_t kind;   /* bit 1: the flag the link carries as 0x22 */
    DTGR5_STATION source;
    DTGR5_STATION destination;
} DTGR5_ADR;

/* The 40-byte local information record of the network library (net_localinfo). */
#pragma pack(push, 1)
typedef struct NET_LOCAL_INFO {
    uint16_t version;
    uint16_t station; /* low byte the local station, high byte the local network */
    uint16_t bufferSize;
    uint8_t freeSockets;
    uint8_t socket; /* the socket of the last attach or local-information request */
    uint8_t adapter;
    uint8_t rate;
    char addressVersion[6];
    char address[24]; /* "network.station.socket" */
} NET_LOCAL_INFO;
#pragma pack(pop)

/* Default addressing: source and destination 0.254.0. */
int16_t dtgr5_init_def_adr(DTGR5_ADR* adr);
/* Source: the local network and station of the record, its socket as the gate. `info` points
 * at the 40 bytes net_localinfo filled. */
int16_t dtgr5_init_srce_adr(DTGR5_ADR* adr, const void* info);
/* Destination from an address text; the descriptor is unchanged when the text is refused. */
int16_t dtgr5_init_zeml_adr(int16_t form, DTGR5_ADR* adr, const char* text);
/* Writes the header and the data into out (outSize bytes); returns the datagram's length. */
int16_t dtgr5_build(void* out, int outSize, const DTGR5_ADR* adr, const void* data, int length);
/* Finds the data of a received datagram: *data points into `received` and the result is the
 * data's length (0 for a header alone). `reserved` must be null. */
int16_t dtgr5_extract(const void* received, int length, void* reserved, const uint8_t** data);
/* The destination in its written form into text (DTGR5_TEXT_SIZE bytes at most); returns its
 * length. */
int16_t dtgr5_str_zeml_adr(int16_t form, const DTGR5_ADR* adr, char* text);

#ifdef __cplusplus
}
#endif

#endif
