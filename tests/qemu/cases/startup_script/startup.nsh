# On the FAT disk: runs at boot when the shell gets no load options.
goto start
:skipped
not reached
:START
fs0:
	inner.nsh first "two words"
stall 100000
for %a in one two
  if %a == two then
    echo last %a
  else
    echo item %a
  endif
endfor
for %n run (1 3 2)
  echo count %n
endfor
exit /b 6
not reached either
