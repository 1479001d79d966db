@echo -off
echo for_reuses_variable
for %a in x y
  echo outer %a
  for %a in p
    echo not reached
  endfor
endfor
echo not reached
