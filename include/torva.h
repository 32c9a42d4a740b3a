/*
 * torva.h - the host interface of the torva CD/DVD image plug-in.
 *
 * This is the one header a host author needs. The plug-in exports ten
 * functions with C linkage. A host opens one image at a time, walks its
 * directory tree item by item, asks for totals and folder paths, expands
 * directories, removes items and extracts items into a folder, steered by
 * one callback.
 *
 * Items are addresses of ItemRecord structures that the navigation
 * functions return. The library reads nothing of a record that the host
 * hands back except pNode, so a copy of a record names the item as well.
 * Records stay valid until their item is deleted or the image is closed,
 * replaced or released after a read failure.
 *
 * Text is NUL-terminated 8-bit text in the calling thread's code page: on
 * Windows the ANSI code page, elsewhere the character set of the thread's
 * C locale (LC_CTYPE; call setlocale(LC_ALL, "") for the user's one).
 * Folder paths use the backslash as separator; on POSIX systems the library
 * turns every backslash into '/' before a path reaches the file system.
 * The names extraction writes do not depend on the code page: on POSIX
 * systems they are UTF-8 (a Rock Ridge name that is no UTF-8: its bytes),
 * on Windows the volume's own characters.
 *
 * Calls come one at a time from one thread. No export ever lets an
 * exception or an abort reach the host.
 */
#ifndef TORVA_H
#define TORVA_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* The exports and the callback use the standard Windows calling convention
 * on 32-bit Windows (the callee removes its arguments). */
#if defined(_WIN32) && !defined(_WIN64)
#define TORVA_CALL __stdcall
#else
#define TORVA_CALL
#endif

#if defined(_WIN32)
#define TORVA_API
#else
#define TORVA_API __attribute__((visibility("default")))
#endif

/* Results of the exported functions. */
#define RESULT_OK 1
#define RESULT_NO_IMAGE 0
#define RESULT_BAD_IMAGE (-2000)
#define RESULT_ALREADY_EXPANDED (-3100)
#define RESULT_NO_ITEM (-3200)
#define RESULT_OPEN_FAILED (-3300)   /* TORVA_OpenFile */
#define RESULT_NOT_DIRECTORY (-3300) /* TORVA_ExpandTree */

/* Refusals of TORVA_OpenFile from container detection. */
#define DETECT_UNRECOGNISED (-2000)
#define DETECT_FLAGGED (-2500) /* headered container flagged in its header */
#define DETECT_LOCKED (-2700)  /* headered container with its lock field set */

/* nCode of the extraction callback. A positive value is the system's error
 * code for the file in hand: before its start call, its output file could
 * not be created (or the folder it goes in could not be made); after it,
 * the file was not written whole. Then either the image ends inside the
 * file (EIO, ERROR_HANDLE_EOF; what the image holds of it is written, the
 * last progress call counts it, and the walk goes on), or a write failed
 * (the extraction then returns RESULT_BAD_IMAGE), or, after its end call,
 * the file could not take the place of the file it replaces, which stays
 * as it was (the walk goes on). Except after a failed write, ANSWER_STOP
 * ends the directory that holds the file. */
#define EXTRACT_PROGRESS 0
#define EXTRACT_EXISTS (-1000)
/* The file's path could lead out of the destination: a name "." or ".."
 * on the way, a ".." step in pszDest, or a link (on Windows a junction too)
 * where a folder below the destination goes. Answers are ignored. */
#define EXTRACT_UNSAFE_PATH (-1200)
/* The output file's place holds one of the files the image is read from
 * (the image, a sheet or a data file it names; by another name or a hard
 * link too): that file is never replaced. Answers as for a file that cannot
 * be created. */
#define EXTRACT_IMAGE_FILE (-1300)
/* A device, FIFO or socket that the volume records (Rock Ridge, on POSIX
 * systems): it is not made, and this call, made once for it in place of
 * the start call, is all the host hears of it. ANSWER_STOP ends the
 * directory that holds it. */
#define EXTRACT_SPECIAL_FILE (-1400)

/* Answers of the extraction callback; any other answer lets the work go on
 * (for EXTRACT_EXISTS: replace this one file). */
#define ANSWER_SKIP 1000
#define ANSWER_SKIP_EXISTING 2000
#define ANSWER_OVERWRITE_EXISTING 4000
#define ANSWER_STOP 5000

/* byReserved of a record: what kind of item it is. Always ITEM_PLAIN on
 * Windows, whose tree keeps no links. On POSIX systems a Rock Ridge tree
 * may hold symbolic links (ITEM_LINK, of size 0): their target follows the
 * NUL that ends szName, NUL-terminated, when both fit in its 256 bytes,
 * else an empty text follows; extraction makes the link. ITEM_SPECIAL is a
 * device, FIFO or socket (see EXTRACT_SPECIAL_FILE), of size 0. */
#define ITEM_PLAIN 0
#define ITEM_LINK 1
#define ITEM_SPECIAL 2

/* One item of the image. 280 bytes on 32-bit builds; on 64-bit builds pNode
 * is pointer-sized at offset 280 and the record is 288 bytes. */
typedef struct ItemRecord {
  char szName[256];            /* name, NUL-terminated, at most 255 bytes */
  unsigned char byYear;        /* recording date: years since 1900 */
  unsigned char byMonth;       /* 1 to 12 */
  unsigned char byDay;         /* 1 to 31 */
  unsigned char byHour;        /* 0 to 23 */
  unsigned char byMinute;      /* 0 to 59 */
  unsigned char bySecond;      /* 0 to 59 */
  signed char byGmtOffset;     /* 15-minute steps; callback records only */
  unsigned char byReserved;    /* ITEM_PLAIN, ITEM_LINK or ITEM_SPECIAL */
  unsigned char bHidden;       /* file flags bit 0 */
  unsigned char bDirectory;    /* bit 1 */
  unsigned char bAssociated;   /* bit 2 */
  unsigned char bRecordFormat; /* bit 3 */
  unsigned char bProtected;    /* bit 4 */
  unsigned char bReserved5;    /* bit 5 */
  unsigned char bReserved6;    /* bit 6 */
  unsigned char bMultiExtent;  /* bit 7: a file recorded in several pieces */
  uint32_t dwSize;             /* size in bytes; 0xFFFFFFFF for files of 4 GiB or more */
  void *pNode;                 /* the item's node: pass it to TORVA_DeleteNode */
} ItemRecord;

/* The extraction callback. pRecord describes the file in hand and is valid
 * during the call only; nBytesDone counts the bytes written so far in
 * progress and end calls (saturating at 0xFFFFFFFF), 0 otherwise. */
typedef int32_t(TORVA_CALL *PFNEXTRACTCALLBACK)(ItemRecord *pRecord, uint32_t nBytesDone, int32_t nCode);

/* Opens an image, replacing the one open before. 1, RESULT_OPEN_FAILED,
 * RESULT_BAD_IMAGE or a DETECT_ refusal. After a refusal the file stays
 * open until the next TORVA_OpenFile or TORVA_CloseFile. */
TORVA_API int32_t TORVA_CALL TORVA_OpenFile(const char *pszPath);

/* Closes the image and releases everything: 1, or 0 when nothing was open. */
TORVA_API int32_t TORVA_CALL TORVA_CloseFile(void);

/* Navigation: the record of the root, of an item's first child (a directory's
 * files once it is expanded, then its subdirectories) and of its next
 * sibling, or null. */
TORVA_API ItemRecord *TORVA_CALL TORVA_GetRootItem(void);
TORVA_API ItemRecord *TORVA_CALL TORVA_GetFirstChild(ItemRecord *pItem);
TORVA_API ItemRecord *TORVA_CALL TORVA_GetNextSibling(ItemRecord *pItem);

/* Number of files and their total size (modulo 2^32) below a directory,
 * expanding it and every directory under it; 1 and its size for a file.
 * 1, 0 without image, RESULT_NO_ITEM or RESULT_BAD_IMAGE. */
TORVA_API int32_t TORVA_CALL TORVA_GetItemInfo(ItemRecord *pItem, uint32_t *pnFiles, uint32_t *pnBytes);

/* The folder path of an item below the root, such as "A\B\", or null for
 * items directly in the root. The text belongs to the library and stays
 * valid until the next non-null result or the image is released. */
TORVA_API const char *TORVA_CALL TORVA_GetFullPath(ItemRecord *pItem);

/* Reads a directory's files into the tree: the number added,
 * RESULT_ALREADY_EXPANDED, RESULT_NO_ITEM, RESULT_NOT_DIRECTORY or
 * RESULT_BAD_IMAGE; 0 without image. */
TORVA_API int32_t TORVA_CALL TORVA_ExpandTree(ItemRecord *pItem);

/* Removes an item and everything below it (the root stays): 1, or 0
 * without image. Takes the record's pNode, not the record. */
TORVA_API int32_t TORVA_CALL TORVA_DeleteNode(void *pNode);

/* Extracts an item (null: the whole volume) into the existing folder
 * pszDest, which ends with a separator. *pbCancel, owned by the host, stops
 * the work at the next file when set. With the low byte of bSubFolders set,
 * directories below the item become folders. 1 (also when stopped or when
 * files were skipped), 0 without image, RESULT_BAD_IMAGE after a read or
 * write failure. A null callback answers 0 to everything. */
TORVA_API int32_t TORVA_CALL TORVA_ExtractISO(ItemRecord *pItem, const char *pszDest,
                                              const volatile unsigned char *pbCancel, int32_t bSubFolders,
                                              PFNEXTRACTCALLBACK pfnCallback);

#if !defined(_WIN32)
/* The library's release, such as "1.0.0"; on POSIX systems only (a Windows
 * host reads the DLL's version resource). It is not one of the ten
 * functions: a host that may meet older libraries looks it up with dlsym. */
TORVA_API extern const char torva_version[];
#endif

#ifdef __cplusplus
}
#endif

#endif /* TORVA_H */
