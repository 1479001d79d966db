@echo -off
echo second_else
if a == b then
  echo not reached
else
  echo first else ran
else
  echo not reached
endif
echo not reached
