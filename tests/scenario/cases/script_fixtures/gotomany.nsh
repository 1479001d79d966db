goto a b
:a
say not reached
