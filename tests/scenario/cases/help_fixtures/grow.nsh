@echo -off
# Writes huge.man: a page whose DESCRIPTION holds 8192 lines (some 600 KB) between a NAME
# and an EXAMPLES section.
echo .TH huge 0 >a huge.man
echo .SH NAME >>a huge.man
echo A large page. >>a huge.man
echo .SH DESCRIPTION >>a huge.man
echo A line of the large description, long enough to make the file grow. >a part.txt
for %i run (1 13)
  type part.txt >>a part.txt.2
  type part.txt >>a part.txt.2
  cp -q part.txt.2 part.txt > NUL
  rm -q part.txt.2 > NUL
endfor
type part.txt >>a huge.man
echo .SH EXAMPLES >>a huge.man
echo The end. >>a huge.man
