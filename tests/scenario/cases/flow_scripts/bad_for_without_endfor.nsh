@echo -off
echo for_without_endfor
for a in x
  echo not reached
echo not reached
