; APPEND SOURCE TARGET: appends the bytes of SOURCE to the end of TARGET,
; creating TARGET when it does not exist. The test's stand-in for the transfer
; program adding its line to the log, and for the batch leaving its note.
        org     100h

        mov     si, 81h
        mov     di, source_name
        call    next_word
        jc      usage
        mov     di, target_name
        call    next_word
        jc      usage

        mov     word [failed_name], source_name
        mov     ax, 3D00h               ; open for reading
        mov     dx, source_name
        int     21h
        jc      fail_with_name
        mov     [in_handle], ax

        mov     word [failed_name], target_name
        mov     ax, 3D02h               ; open for reading and writing
        mov     dx, target_name
        int     21h
        jnc     .opened
        cmp     ax, 2                   ; file not found: create it
        jne     fail_with_name
        mov     ah, 3Ch
        xor     cx, cx
        mov     dx, target_name
        int     21h
        jc      fail_with_name
.opened:
        mov     [out_handle], ax
        mov     ax, 4202h               ; to the end
        mov     bx, [out_handle]
        xor     cx, cx
        xor     dx, dx
        int     21h
        jc      fail_with_name
        call    copy_rest
        jc      fail_with_name
        mov     ah, 3Eh
        mov     bx, [out_handle]
        int     21h
        jc      fail_with_name
        mov     ah, 3Eh
        mov     bx, [in_handle]
        int     21h
        mov     ax, 4C00h
        int     21h

%include "dos.inc"

program_name    db 'APPEND', 0
usage_text      db 'usage: APPEND SOURCE TARGET', 13, 10, 0
source_name     times 128 db 0
target_name     times 128 db 0
buffer          times BUFFER_SIZE db 0
