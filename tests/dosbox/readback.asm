; READBACK OUTPUT NAME...: writes each named file into OUTPUT as it reads
; through DOS: a line "== NAME", then the file's bytes; for a file that cannot
; be opened the line "== NAME: DOS error <code, hex>" alone.
        org     100h

        mov     si, 81h
        mov     di, target_name
        call    next_word
        jc      usage
        mov     word [failed_name], target_name
        mov     ah, 3Ch                 ; create, or cut to nothing
        xor     cx, cx
        mov     dx, target_name
        int     21h
        jc      fail_with_name
        mov     [out_handle], ax

next_file:
        mov     di, source_name
        call    next_word
        jc      .end
        push    si
        mov     bx, [out_handle]
        mov     dx, header
        call    write_text
        mov     dx, source_name
        call    write_text
        mov     ax, 3D00h               ; open for reading
        mov     dx, source_name
        int     21h
        jc      .refused
        mov     [in_handle], ax
        mov     bx, [out_handle]
        mov     dx, line_end
        call    write_text
        mov     word [failed_name], source_name
        call    copy_rest
        jc      fail_with_name
        mov     ah, 3Eh
        mov     bx, [in_handle]
        int     21h
        pop     si
        jmp     next_file
.refused:
        mov     di, error_code
        call    put_hex
        mov     bx, [out_handle]
        mov     dx, error_text
        call    write_text
        mov     dx, line_end
        call    write_text
        pop     si
        jmp     next_file
.end:
        mov     word [failed_name], target_name
        mov     ah, 3Eh
        mov     bx, [out_handle]
        int     21h
        jc      fail_with_name
        mov     ax, 4C00h
        int     21h

%include "dos.inc"

program_name    db 'READBACK', 0
usage_text      db 'usage: READBACK OUTPUT NAME...', 13, 10, 0
header          db '== ', 0
source_name     times 128 db 0
target_name     times 128 db 0
buffer          times BUFFER_SIZE db 0
